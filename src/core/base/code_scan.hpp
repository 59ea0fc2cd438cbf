#pragma once
// Legacy codes found a vector at a time: "§" (U+00A7) in text of one-, two- or four-byte code
// points and in UTF-8, and the strip built on that search, which keeps the runs between codes by
// copying whole vectors.
//
// x86-64 always has SSE2, so a 16-byte block is the baseline; a build for AVX2 (-mavx2, or a
// -march that has it) takes 32 bytes at a time. Elsewhere, or with QUARNEL_SCALAR_SCAN defined,
// the same functions run a unit at a time and give the same results.
//
// The block loops store a whole vector at the output position even when fewer of its bytes are
// kept: the bytes past the kept ones are overwritten by what comes next or lie past the result's
// end. The output never runs ahead of the input (a code only ever removes units), so as long as
// every load stays inside the input, every store stays inside an output as large as the input.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "core/base/utf8.hpp"

#if !defined(QUARNEL_SCALAR_SCAN) && defined(__AVX2__)
#include <immintrin.h>
#define QUARNEL_VECTOR_SCAN 32
#elif !defined(QUARNEL_SCALAR_SCAN) && defined(__SSE2__)
#include <emmintrin.h>
#define QUARNEL_VECTOR_SCAN 16
#endif

namespace quarnel::scan {

inline constexpr std::uint32_t kSign = 0xA7;  // "§"

#ifdef QUARNEL_VECTOR_SCAN

inline constexpr std::size_t kBlock = QUARNEL_VECTOR_SCAN;  // bytes per vector
// One bit per byte of a block. 64 bits although a block has at most 32 bytes, so that shifting by
// an offset a little past the block (a code that ends in the next one) stays defined.
using Mask = std::uint64_t;

#if QUARNEL_VECTOR_SCAN == 32
using Vec = __m256i;
inline Vec load(const unsigned char* p) noexcept { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(unsigned char* p, Vec v) noexcept { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec zero() noexcept { return _mm256_setzero_si256(); }
inline Vec bit_or(Vec a, Vec b) noexcept { return _mm256_or_si256(a, b); }
inline Vec bit_and(Vec a, Vec b) noexcept { return _mm256_and_si256(a, b); }
inline Mask byte_mask(Vec v) noexcept { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
inline Vec equal_bytes(Vec v, unsigned char byte) noexcept {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(byte)));
}
template <class Unit>
Vec splat(std::uint32_t value) noexcept {
    if constexpr (sizeof(Unit) == 1) return _mm256_set1_epi8(static_cast<char>(value));
    else if constexpr (sizeof(Unit) == 2) return _mm256_set1_epi16(static_cast<short>(value));
    else return _mm256_set1_epi32(static_cast<int>(value));
}
template <class Unit>
Vec equal_units(Vec v, std::uint32_t value) noexcept {
    if constexpr (sizeof(Unit) == 1) return _mm256_cmpeq_epi8(v, splat<Unit>(value));
    else if constexpr (sizeof(Unit) == 2) return _mm256_cmpeq_epi16(v, splat<Unit>(value));
    else return _mm256_cmpeq_epi32(v, splat<Unit>(value));
}
#else
using Vec = __m128i;
inline Vec load(const unsigned char* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(unsigned char* p, Vec v) noexcept { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec zero() noexcept { return _mm_setzero_si128(); }
inline Vec bit_or(Vec a, Vec b) noexcept { return _mm_or_si128(a, b); }
inline Vec bit_and(Vec a, Vec b) noexcept { return _mm_and_si128(a, b); }
inline Mask byte_mask(Vec v) noexcept { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
inline Vec equal_bytes(Vec v, unsigned char byte) noexcept {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
}
template <class Unit>
Vec splat(std::uint32_t value) noexcept {
    if constexpr (sizeof(Unit) == 1) return _mm_set1_epi8(static_cast<char>(value));
    else if constexpr (sizeof(Unit) == 2) return _mm_set1_epi16(static_cast<short>(value));
    else return _mm_set1_epi32(static_cast<int>(value));
}
template <class Unit>
Vec equal_units(Vec v, std::uint32_t value) noexcept {
    if constexpr (sizeof(Unit) == 1) return _mm_cmpeq_epi8(v, splat<Unit>(value));
    else if constexpr (sizeof(Unit) == 2) return _mm_cmpeq_epi16(v, splat<Unit>(value));
    else return _mm_cmpeq_epi32(v, splat<Unit>(value));
}
#endif

// kBlock bytes of 0xFF then kBlock zero bytes: loading at kBlock - n gives a vector whose first n
// bytes are set.
inline constexpr auto kPrefixBytes = [] {
    struct Bytes {
        unsigned char b[2 * kBlock];
    } bytes{};
    for (std::size_t i = 0; i < kBlock; ++i) bytes.b[i] = 0xFF;
    return bytes;
}();
inline Vec first_bytes(std::size_t n) noexcept { return load(kPrefixBytes.b + kBlock - n); }

// Every unit of a vector ORed together.
template <class Unit>
std::uint32_t or_of_units(Vec v) noexcept {
    Unit units[kBlock / sizeof(Unit)];
    std::memcpy(units, &v, sizeof units);
    std::uint32_t bits = 0;
    for (const Unit unit : units) bits |= unit;
    return bits;
}

// The bits of a byte mask at the first byte of each unit.
template <class Unit>
inline constexpr Mask kUnitStarts = sizeof(Unit) == 1 ? ~Mask{0} : sizeof(Unit) == 2 ? 0x5555555555555555u : 0x1111111111111111u;

// Clears the bits below `offset` (at most 63).
inline Mask from_offset(Mask m, std::size_t offset) noexcept { return m & (~Mask{0} << offset); }

#endif  // QUARNEL_VECTOR_SCAN

// True when a unit lies in U+D800-U+DFFF.
template <class Unit>
bool any_surrogate(std::span<const Unit> units) noexcept {
    if constexpr (sizeof(Unit) == 1) return false;  // the one-byte form holds none
    std::size_t i = 0;
#ifdef QUARNEL_VECTOR_SCAN
    if constexpr (sizeof(Unit) > 1) {
        constexpr std::size_t kPerBlock = kBlock / sizeof(Unit);
        const auto* bytes = reinterpret_cast<const unsigned char*>(units.data());
        const Vec top = splat<Unit>(0xFFFFF800u);  // the bits that place a unit in D800-DFFF
        Vec found = zero();
        for (; units.size() - i >= kPerBlock; i += kPerBlock) {
            found = bit_or(found, equal_units<Unit>(bit_and(load(bytes + i * sizeof(Unit)), top), 0xD800));
        }
        if (byte_mask(found) != 0) return true;
    }
#endif
    bool found = false;
    // One unsigned comparison per unit and no branch.
    for (; i < units.size(); ++i) found |= static_cast<std::uint32_t>(units[i]) - 0xD800u < 0x800u;
    return found;
}

// The index of the first "§" at or after `from`, units.size() when there is none.
template <class Unit>
std::size_t find_sign(std::span<const Unit> units, std::size_t from) noexcept {
    const std::size_t count = units.size();
    if (from >= count) return count;
#ifdef QUARNEL_VECTOR_SCAN
    constexpr std::size_t kWidth = sizeof(Unit);
    const auto* bytes = reinterpret_cast<const unsigned char*>(units.data());
    const std::size_t size = count * kWidth;
    std::size_t p = from * kWidth;
    for (; size - p >= kBlock; p += kBlock) {
        const Mask signs = byte_mask(equal_units<Unit>(load(bytes + p), kSign));
        if (signs != 0) return (p + static_cast<std::size_t>(std::countr_zero(signs))) / kWidth;
    }
    if (size >= kBlock) {
        // What is left is shorter than a block: one more block, the one that ends with the text,
        // without the units before `p`. Its start is a whole number of units from the text's.
        const std::size_t last = size - kBlock;
        const Mask signs = byte_mask(equal_units<Unit>(load(bytes + last), kSign)) >> (p - last);
        return signs != 0 ? (p + static_cast<std::size_t>(std::countr_zero(signs))) / kWidth : count;
    }
#endif
    for (std::size_t i = from; i < count; ++i) {
        if (units[i] == kSign) return i;
    }
    return count;
}

// The offset of the first occurrence of `needle` in `text` at or after `from`, npos when there is
// none: std::string_view::find, with the first two bytes of a longer needle matched a block at a
// time (the UTF-8 "§" is two bytes, C2 A7).
inline std::size_t find(std::string_view text, std::string_view needle, std::size_t from) noexcept {
#ifdef QUARNEL_VECTOR_SCAN
    if (needle.size() >= 2 && from < text.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const auto first = static_cast<unsigned char>(needle[0]);
        const auto second = static_cast<unsigned char>(needle[1]);
        const std::size_t size = text.size();
        std::size_t p = from;
        for (; size - p > kBlock; p += kBlock) {  // the second byte's load reaches one byte further
            Mask starts = byte_mask(bit_and(equal_bytes(load(bytes + p), first), equal_bytes(load(bytes + p + 1), second)));
            for (; starts != 0; starts &= starts - 1) {
                const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(starts));
                if (text.compare(at, needle.size(), needle) == 0) return at;
            }
        }
        from = p;
    }
#endif
    return text.find(needle, from);
}

// The length of the run of ASCII bytes that starts text[from].
inline std::size_t ascii_run(std::string_view text, std::size_t from) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t p = from;
#ifdef QUARNEL_VECTOR_SCAN
    for (; text.size() - p >= kBlock; p += kBlock) {
        const Mask high = byte_mask(load(bytes + p));
        if (high != 0) return p - from + static_cast<std::size_t>(std::countr_zero(high));
    }
#endif
    while (p < text.size() && bytes[p] < 0x80) ++p;
    return p - from;
}

// What a strip of code points kept.
struct Kept {
    std::size_t length = 0;  // code points
    std::uint32_t bits = 0;  // every kept code point ORed together (0 when only counting)
    // 1 when the text ends with a "§": its code character, if the text goes on, is the first unit
    // after these.
    std::size_t overrun = 0;
};

// A unit at a time, each run between codes copied with memcpy.
template <bool kWrite, class Unit>
Kept strip_units_by_runs(std::span<const Unit> units, Unit* out) noexcept {
    Kept kept;
    for (std::size_t i = 0; i < units.size();) {
        const std::size_t sign = find_sign(units, i);
        const std::size_t run = sign - i;
        if constexpr (kWrite) {
            if (run != 0) std::memcpy(out + kept.length, units.data() + i, run * sizeof(Unit));
            for (std::size_t k = i; k < sign; ++k) kept.bits |= units[k];
        }
        kept.length += run;
        if (sign == units.size()) break;
        i = sign + 2;  // past the sign and its code character
        kept.overrun = i - std::min(i, units.size());
    }
    return kept;
}

// Removes every "§" and the unit after it (a final lone "§" too) from `units`, writing what is
// left to `out`, which has room for units.size() units; with kWrite false only counts.
template <bool kWrite, class Unit>
Kept strip_units(std::span<const Unit> units, Unit* out) noexcept {
#ifdef QUARNEL_VECTOR_SCAN
    constexpr std::size_t kWidth = sizeof(Unit);
    const auto* src = reinterpret_cast<const unsigned char*>(units.data());
    auto* dst = reinterpret_cast<unsigned char*>(out);
    const std::size_t size = units.size_bytes();
    std::size_t p = 0;     // the block being read, in bytes
    std::size_t q = 0;     // bytes written
    std::size_t skip = 0;  // bytes at the start of the block that belong to a code begun before it
    Vec bits = zero();
    // Keeps bytes [from, to) of the block: one vector load and store, whatever the length. The load
    // may reach into the next block, never past the input: the loop leaves the last two blocks.
    const auto keep = [&](std::size_t from, std::size_t to) {
        if constexpr (kWrite) {
            const Vec run = load(src + p + from);
            store(dst + q, run);
            bits = bit_or(bits, bit_and(run, first_bytes(to - from)));
        }
        q += to - from;
    };
    while (size - p >= 2 * kBlock) {
        const Vec block = load(src + p);
        Mask signs = byte_mask(equal_units<Unit>(block, kSign));
        if ((signs | skip) == 0) {
            if constexpr (kWrite) {
                store(dst + q, block);
                bits = bit_or(bits, block);
            }
            p += kBlock;
            q += kBlock;
            continue;
        }
        signs = from_offset(signs & kUnitStarts<Unit>, skip);
        std::size_t at = skip;
        if ((signs & (signs << kWidth)) == 0) {
            // No sign is another's code character, so every one starts a code: the signs are
            // taken in turn without waiting for where the previous code ended.
            for (; signs != 0; signs &= signs - 1) {
                const auto sign = static_cast<std::size_t>(std::countr_zero(signs));
                keep(at, sign);
                at = sign + 2 * kWidth;  // past the sign and its code character
            }
        } else {
            for (; signs != 0; signs = from_offset(signs, at)) {
                const auto sign = static_cast<std::size_t>(std::countr_zero(signs));
                keep(at, sign);
                at = sign + 2 * kWidth;
            }
        }
        if (at < kBlock) {
            keep(at, kBlock);
            at = kBlock;
        }
        skip = at - kBlock;
        p += kBlock;
    }
    const std::size_t done = (p + skip) / kWidth;
    Kept rest = strip_units_by_runs<kWrite>(units.subspan(done), kWrite ? out + q / kWidth : nullptr);
    rest.length += q / kWidth;
    if constexpr (kWrite) rest.bits |= or_of_units<Unit>(bits);
    return rest;
#else
    return strip_units_by_runs<kWrite>(units, out);
#endif
}

}  // namespace quarnel::scan
