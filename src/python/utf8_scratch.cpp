#include "python/utf8_scratch.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/ascii_blocks.hpp"

namespace quarnel::py {
namespace {

// Above this the buffer is given back after the call rather than kept for the next one.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
// Room past the largest UTF-8 form: a block step stores a whole block of bytes where fewer may
// count.
constexpr std::size_t kSlackBytes = 16;

struct Scratch {
    std::unique_ptr<char[]> data;  // not cleared: every byte read is written first
    std::size_t capacity = 0;
};

thread_local Scratch t_scratch;

// Room for `bytes` in the thread's buffer, which `scratch` is (each access to a thread's variable
// of a shared module is a call, so each function makes one).
char* reserve(Scratch& scratch, std::size_t bytes) {
    if (scratch.capacity < bytes) {
        scratch.data.reset();  // the old buffer goes before the new one is made
        scratch.capacity = 0;
        scratch.data.reset(new char[bytes]);
        scratch.capacity = bytes;
    }
    return scratch.data.get();
}

bool is_ascii(std::span<const std::uint8_t> units) noexcept {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; units.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, units.data() + i, 8);
        any |= word;
    }
    for (; i < units.size(); ++i) any |= units[i];
    return (any & 0x8080808080808080u) == 0;
}

// Code points read per block step: sixteen of the one-byte form, eight of the wider ones.
template <class Unit>
constexpr std::size_t kBlock = sizeof(Unit) == 1 ? 16 : 8;

// Writes the low byte of each of the kBlock code points at `u` at `out` and returns a bit per
// code point, set where it is not ASCII: where none is set, the block's UTF-8 form is written.
template <class Unit>
unsigned put_low_bytes(char* out, const Unit* u) noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        return static_cast<unsigned>(_mm_movemask_epi8(v));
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
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, _mm_setzero_si128()));
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii, _mm_setzero_si128()))) & 0xFFu;
    }
#else
    unsigned non_ascii = 0;
    for (std::size_t i = 0; i < kBlock<Unit>; ++i) {
        out[i] = static_cast<char>(u[i] & 0xFF);
        non_ascii |= unsigned{u[i] >= 0x80} << i;
    }
    return non_ascii;
#endif
}

// Writes one code point as UTF-8; a surrogate is written as any code point of its range would
// be, and noted in `surrogates`, so that the ASCII and two-byte paths test nothing.
inline char* put_code_point(char* out, std::uint32_t c, bool& surrogates) noexcept {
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
        surrogates |= c - 0xD800u < 0x800u;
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

// The UTF-8 form of code points at `out` (room for kMaxUtf8PerUnit bytes each and kSlackBytes
// more), a block of ASCII in one step; returns the end of what was written.
template <class Unit>
char* put_utf8_noting_surrogates(std::span<const Unit> units, char* out, bool& surrogates) noexcept {
    const Unit* u = units.data();
    const Unit* const end = u + units.size();
    while (static_cast<std::size_t>(end - u) >= kBlock<Unit>) {
        const unsigned non_ascii = put_low_bytes(out, u);
        if (non_ascii == 0) {
            out += kBlock<Unit>;
            u += kBlock<Unit>;
            continue;
        }
        // The ASCII before the block's first other code point is written; from there to its
        // last one a code point at a time, and the next step starts just past that.
        const auto ascii = static_cast<std::size_t>(std::countr_zero(non_ascii));
        const Unit* const past_last = u + std::bit_width(non_ascii);
        out += ascii;
        for (u += ascii; u != past_last; ++u) out = put_code_point(out, *u, surrogates);
    }
    for (; u != end; ++u) out = put_code_point(out, *u, surrogates);
    return out;
}

// utf8_into_scratch, also when there are surrogates: `surrogates` says whether there were.
std::string_view convert_into_scratch(const CodePoints& text, bool& surrogates, bool& left_large) {
    Scratch& scratch = t_scratch;
    const std::string_view utf8 = with_units(text, [&](auto units) -> std::string_view {
        using Unit = typename decltype(units)::element_type;
        char* const out = reserve(scratch, units.size() * kMaxUtf8PerUnit<Unit> + kSlackBytes);
        return {out, static_cast<std::size_t>(put_utf8_noting_surrogates(units, out, surrogates) - out)};
    });
    left_large = scratch.capacity > kKeptBytes;
    return utf8;
}

}  // namespace

std::optional<std::string_view> utf8_into_scratch(const CodePoints& text, bool& left_large) {
    bool surrogates = false;
    const std::string_view utf8 = convert_into_scratch(text, surrogates, left_large);
    if (surrogates) return std::nullopt;
    return utf8;
}

std::string_view utf8_for_reading(const CodePoints& text) {
    if (text.width == 1 && is_ascii(std::span(static_cast<const std::uint8_t*>(text.data), text.length))) {
        return {static_cast<const char*>(text.data), text.length};
    }
    bool left_large = false;
    if (std::optional<std::string_view> utf8 = utf8_into_scratch(text, left_large)) return *utf8;
    // Not reached for text of the Text kind; a surrogate anywhere else becomes U+FFFD.
    return with_units(text, [](auto units) -> std::string_view {
        using Unit = typename decltype(units)::element_type;
        char* const out = reserve(t_scratch, units.size() * kMaxUtf8PerUnit<Unit>);
        return {out, static_cast<std::size_t>(put_utf8(units, out) - out)};
    });
}

void trim_utf8_scratch() noexcept {
    Scratch& scratch = t_scratch;
    if (scratch.capacity > kKeptBytes) {
        scratch.data.reset();
        scratch.capacity = 0;
    }
}

}  // namespace quarnel::py
