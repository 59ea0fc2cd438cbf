#include "python/utf8_scratch.hpp"

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.hpp"

namespace quarnel::py {
namespace {

// Above this the buffer is given back after the call rather than kept for the next one.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

struct Scratch {
    std::unique_ptr<char[]> data;  // not cleared: every byte read is written first
    std::size_t capacity = 0;
};

thread_local Scratch t_scratch;

char* reserve(std::size_t bytes) {
    if (t_scratch.capacity < bytes) {
        t_scratch.data.reset();  // the old buffer goes before the new one is made
        t_scratch.capacity = 0;
        t_scratch.data.reset(new char[bytes]);
        t_scratch.capacity = bytes;
    }
    return t_scratch.data.get();
}

template <class Unit>
char* put(char* out, Unit unit) noexcept {
    if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
        return out;
    }
    return utf8::put(out, unit);
}

// Writes the units as UTF-8; `out` holds the most bytes they can take. With SSE2 a block of
// units is checked at once: its ASCII prefix is stored packed in one write (the lanes after it are
// overwritten later, and the buffer has room for them), then the unit that ended it is encoded on
// its own. Text in any script keeps long ASCII runs (keys, punctuation, spaces, markup), and a
// non-ASCII unit costs one block step more than its own encoding.
template <class Unit>
char* encode(std::span<const Unit> units, char* out) noexcept {
    const Unit* p = units.data();
    const Unit* const end = p + units.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if constexpr (sizeof(Unit) == 1) {
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                out += 16;
                p += 16;
                continue;
            }
            const auto ascii = static_cast<std::size_t>(std::countr_zero(high));
            out = put(out + ascii, p[ascii]);
            p += ascii + 1;
        }
    } else if constexpr (sizeof(Unit) == 2) {
        const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            const auto ascii_lanes =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, non_ascii), zero)));
            if (ascii_lanes == 0xFFFF) {
                out += 8;
                p += 8;
                continue;
            }
            const auto ascii = static_cast<std::size_t>(std::countr_one(ascii_lanes)) / 2;
            out = put(out + ascii, p[ascii]);
            p += ascii + 1;
        }
    } else {
        const __m128i non_ascii = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
        while (end - p >= 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
            const __m128i halves = _mm_packs_epi32(a, b);  // garbage only in lanes past the prefix
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(halves, halves));
            const auto ascii_lanes =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, non_ascii), zero))) |
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(b, non_ascii), zero))) << 16;
            if (ascii_lanes == 0xFFFF'FFFFu) {
                out += 8;
                p += 8;
                continue;
            }
            const auto ascii = static_cast<std::size_t>(std::countr_one(ascii_lanes)) / 4;
            out = put(out + ascii, p[ascii]);
            p += ascii + 1;
        }
    }
#endif
    for (; p != end; ++p) out = put(out, *p);
    return out;
}

bool is_ascii(std::span<const std::uint8_t> units) noexcept {
    unsigned any = 0;
    for (const std::uint8_t unit : units) any |= unit;  // no branch, so that it vectorises
    return any < 0x80;
}

}  // namespace

std::string_view utf8_for_reading(const CodePoints& text) {
    return with_units(text, [](auto units) -> std::string_view {
        using Unit = typename decltype(units)::element_type;
        if constexpr (sizeof(Unit) == 1) {
            if (is_ascii(units)) return {reinterpret_cast<const char*>(units.data()), units.size()};
        }
        // The most UTF-8 bytes one unit of this width can take.
        constexpr std::size_t kMostBytes = sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 3 : 4;
        char* const out = reserve(units.size() * kMostBytes);
        return {out, static_cast<std::size_t>(encode(units, out) - out)};
    });
}

void trim_utf8_scratch() noexcept {
    if (t_scratch.capacity > kKeptBytes) {
        t_scratch.data.reset();
        t_scratch.capacity = 0;
    }
}

}  // namespace quarnel::py
