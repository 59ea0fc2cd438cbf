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
        bool found = false;
        for (const auto unit : units) found |= unit >= 0xD800 && unit <= 0xDFFF;  // no branch: the loop vectorises
        return found;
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

// Appends the UTF-8 form of code points to `out` (a surrogate becomes U+FFFD).
template <class Unit>
void append_utf8(std::string& out, std::span<const Unit> units) {
    for (std::size_t i = 0; i < units.size();) {
        std::size_t ascii = i;
        while (ascii < units.size() && units[ascii] < 0x80) ++ascii;
        const std::size_t before = out.size();
        out.resize(before + (ascii - i));
        for (std::size_t j = i; j < ascii; ++j) out[before + (j - i)] = static_cast<char>(units[j]);
        if (ascii == units.size()) return;
        utf8::append(out, units[ascii]);
        i = ascii + 1;
    }
}

}  // namespace quarnel
