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

#include "core/base/code_scan.hpp"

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
    return with_units(text, [](auto units) { return scan::any_surrogate(units); });
}

// The bytes per code point of the narrowest form that holds a set of code points, from all of
// them ORed together (the forms' limits are powers of two, so the OR is below one exactly when the
// largest is).
constexpr unsigned narrowest_width_for(std::uint32_t ored_code_points) noexcept {
    return ored_code_points < 0x100 ? 1 : ored_code_points < 0x10000 ? 2 : 4;
}

// Copies `length` code points from `in` (`in_width` bytes each) to `out` (`out_width` bytes each),
// which must hold every one of them.
inline void copy_code_points(const void* in, unsigned in_width, std::size_t length, void* out,
                             unsigned out_width) noexcept {
    if (in_width == out_width) {
        if (length != 0) std::memcpy(out, in, length * in_width);
        return;
    }
    with_units(CodePoints{in, length, in_width}, [&](auto units) {
        const auto write = [&]<class Out>(Out* to) {
            for (const auto unit : units) *to++ = static_cast<Out>(unit);
        };
        switch (out_width) {
            case 1: write(static_cast<std::uint8_t*>(out)); break;
            case 2: write(static_cast<std::uint16_t*>(out)); break;
            default: write(static_cast<std::uint32_t*>(out)); break;
        }
    });
}

}  // namespace quarnel
