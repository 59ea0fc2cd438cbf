#pragma once
// Text as an array of code points of one width (one, two or four bytes each), the forms in which
// the interpreter keeps its strings. The core reads such text where it lies and makes UTF-8 only
// of what it keeps.
//
// Every code point is a Unicode scalar value or, in the two wider forms, possibly a surrogate;
// the binding layer refuses text with surrogates before it reaches the core, as a conversion to
// UTF-8 would.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.hpp"

namespace quarnel {

struct CodePoints {
    const void* data = nullptr;
    std::size_t length = 0;  // code points
    unsigned width = 1;      // bytes per code point: 1, 2 or 4
};

// Calls f with the code points as a span of std::uint8_t, std::uint16_t or std::uint32_t.
template <class F>
decltype(auto) with_units(const CodePoints& text, F&& f) {
    switch (text.width) {
        case 1: return f(std::span(static_cast<const std::uint8_t*>(text.data), text.length));
        case 2: return f(std::span(static_cast<const std::uint16_t*>(text.data), text.length));
        default: return f(std::span(static_cast<const std::uint32_t*>(text.data), text.length));
    }
}

// True when a code point lies in U+D800-U+DFFF.
inline bool has_surrogate(const CodePoints& text) noexcept {
    return with_units(text, [](auto units) {
        using Unit = typename decltype(units)::element_type;
        if constexpr (sizeof(Unit) == 1) {
            return false;
        } else {
            std::size_t i = 0;
            bool found = false;
#if defined(__SSE2__)
            // Every str argument is scanned once per call: sixteen bytes at a time, the matches
            // gathered without a branch. A surrogate is a unit whose bits above the low eleven are
            // those of 0xD800.
            constexpr std::size_t kLanes = 16 / sizeof(Unit);
            const __m128i high_bits = sizeof(Unit) == 2 ? _mm_set1_epi16(static_cast<short>(0xF800))
                                                        : _mm_set1_epi32(static_cast<int>(0xFFFFF800u));
            const __m128i surrogate = sizeof(Unit) == 2 ? _mm_set1_epi16(static_cast<short>(0xD800))
                                                        : _mm_set1_epi32(0xD800);
            __m128i matches = _mm_setzero_si128();
            for (; units.size() - i >= kLanes; i += kLanes) {
                const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i)), high_bits);
                matches = _mm_or_si128(matches, sizeof(Unit) == 2 ? _mm_cmpeq_epi16(v, surrogate) : _mm_cmpeq_epi32(v, surrogate));
            }
            found = _mm_movemask_epi8(matches) != 0;
#endif
            for (; i < units.size(); ++i) found |= static_cast<std::uint32_t>(units[i]) - 0xD800u < 0x800u;
            return found;
        }
    });
}

// The index of the first "§" (U+00A7) at or after `from`, units.size() when there is none.
template <class Unit>
std::size_t find_section_sign(std::span<const Unit> units, std::size_t from) noexcept {
    constexpr Unit kSign = 0xA7;  // "§"
    if constexpr (sizeof(Unit) == 1) {
        const void* found = from < units.size() ? std::memchr(units.data() + from, kSign, units.size() - from) : nullptr;
        return found ? static_cast<std::size_t>(static_cast<const Unit*>(found) - units.data()) : units.size();
    } else {
        for (std::size_t i = from; i < units.size(); ++i) {
            if (units[i] == kSign) return i;
        }
        return units.size();
    }
}

// Appends the UTF-8 form of code points to `out` (a surrogate becomes U+FFFD, also three bytes):
// its length first, then every byte in place.
template <class Unit>
void append_utf8(std::string& out, std::span<const Unit> units) {
    std::size_t bytes = units.size();
    for (const std::uint32_t unit : units) {
        bytes += std::size_t{unit >= 0x80} + std::size_t{unit >= 0x800} + std::size_t{unit >= 0x10000};
    }
    const std::size_t start = out.size();
    out.resize(start + bytes);
    char* p = out.data() + start;
    for (const Unit unit : units) {
        if (unit < 0x80) {
            *p++ = static_cast<char>(unit);
        } else {
            p = utf8::put(p, unit);
        }
    }
}

}  // namespace quarnel
