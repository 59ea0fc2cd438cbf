#pragma once
// Code points of a str's one-, two- or four-byte form written as UTF-8, ASCII a block at a time:
// the step the legacy reader and the conversion of str arguments share. Text in any script keeps
// long ASCII runs (keys, punctuation, spaces, markup), so a block step pays even in mixed text.

#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/base/utf8.hpp"

namespace quarnel {

// The most UTF-8 bytes one code point of a form can take (a surrogate becomes U+FFFD, three).
template <class Unit>
inline constexpr std::size_t kMaxUtf8PerUnit = sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 3 : 4;

// Code points handled by one step of put_ascii_block: sixteen bytes of the one-byte form, eight
// code points of the wider ones (with SSE2); eight bytes of code points elsewhere, or with
// QUARNEL_SCALAR_SCAN defined, as in code_scan.hpp.
#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
template <class Unit>
inline constexpr std::size_t kBlockUnits = sizeof(Unit) == 1 ? 16 : 8;
#else
template <class Unit>
inline constexpr std::size_t kBlockUnits = 8 / sizeof(Unit);
#endif

// Writes the low byte of each of the next kBlockUnits code points at `u` (all readable) at `p`
// and returns a bit per code point, the first one's lowest, set where it is not ASCII: where none
// is set, the block's UTF-8 form is written. Writes kBlockUnits bytes at `p` either way.
template <class Unit>
inline std::uint32_t put_block_low_bytes(char* p, const Unit* u) noexcept {
#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
    if constexpr (sizeof(Unit) == 1) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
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
        return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(ascii, _mm_setzero_si128()))) & 0xFFu;
    }
#else
    std::uint32_t non_ascii = 0;
    for (std::size_t i = 0; i < kBlockUnits<Unit>; ++i) {
        p[i] = static_cast<char>(u[i] & 0xFF);
        non_ascii |= std::uint32_t{u[i] >= 0x80} << i;
    }
    return non_ascii;
#endif
}

// Reads the next kBlockUnits code points at `u` (all readable) and writes the leading ASCII ones,
// which hold no "§", at `p`; returns how many were ASCII. May write up to kBlockUnits bytes at
// `p`, past those it counts (the caller's buffer has room for a byte per code point left).
template <class Unit>
inline std::size_t put_ascii_block(char* p, const Unit* u) noexcept {
    const std::uint32_t non_ascii = put_block_low_bytes(p, u);
    return non_ascii == 0 ? kBlockUnits<Unit> : static_cast<std::size_t>(std::countr_zero(non_ascii));
}

// The exact UTF-8 size of code points (a surrogate becomes U+FFFD, three bytes).
template <class Unit>
std::size_t utf8_size(std::span<const Unit> units) noexcept {
    std::size_t bytes = units.size();
#if defined(__SSE2__) && !defined(QUARNEL_SCALAR_SCAN)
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

// One code point of a str as UTF-8 at `out`; returns the end of what was written. A surrogate is
// written as U+FFFD and noted in `surrogates`. Unlike utf8::put, which checks every code point
// first, the only test beyond the length is the surrogate range, in the three-byte branch: this
// is the step of every non-ASCII character of a str argument.
inline char* put_str_code_point(char* out, std::uint32_t c, bool& surrogates) noexcept {
    const auto byte = [](std::uint32_t v) { return static_cast<char>(v); };
    if (c < 0x80) {
        *out = byte(c);
        return out + 1;
    }
    if (c < 0x800) {
        out[0] = byte(0xC0 | (c >> 6));
        out[1] = byte(0x80 | (c & 0x3F));
        return out + 2;
    }
    if (c < 0x10000) {
        const bool surrogate = c - 0xD800u < 0x800u;
        surrogates |= surrogate;
        if (surrogate) c = utf8::kReplacement;
        out[0] = byte(0xE0 | (c >> 12));
        out[1] = byte(0x80 | ((c >> 6) & 0x3F));
        out[2] = byte(0x80 | (c & 0x3F));
        return out + 3;
    }
    out[0] = byte(0xF0 | (c >> 18));
    out[1] = byte(0x80 | ((c >> 12) & 0x3F));
    out[2] = byte(0x80 | ((c >> 6) & 0x3F));
    out[3] = byte(0x80 | (c & 0x3F));
    return out + 4;
}

// Writes the code points of a str as UTF-8 at `out`, which has room for kMaxUtf8PerUnit bytes
// each (a surrogate becomes U+FFFD), and notes in `surrogates` whether there was one, so that a
// caller finds them in the same pass; returns the end of what was written.
template <class Unit>
char* put_utf8(std::span<const Unit> units, char* out, bool& surrogates) noexcept {
    const auto put_one = [&](std::uint32_t c) { out = put_str_code_point(out, c, surrogates); };
    const Unit* u = units.data();
    const Unit* const end = u + units.size();
    while (static_cast<std::size_t>(end - u) >= kBlockUnits<Unit>) {
        const std::uint32_t non_ascii = put_block_low_bytes(out, u);
        if (non_ascii == 0) {
            out += kBlockUnits<Unit>;
            u += kBlockUnits<Unit>;
            continue;
        }
        // The ASCII before the block's first other code point is written; from there to its
        // last one a code point at a time, and the next step starts just past that.
        const auto ascii = static_cast<std::size_t>(std::countr_zero(non_ascii));
        const Unit* const past_last = u + std::bit_width(non_ascii);
        out += ascii;
        for (u += ascii; u != past_last; ++u) put_one(*u);
    }
    for (; u != end; ++u) put_one(*u);
    return out;
}

}  // namespace quarnel
