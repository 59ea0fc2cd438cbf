#pragma once
// The measuring rule, which every loop that adds advances follows: a control character adds
// nothing, the space (U+0020) adds 0.4 x size whatever the face, and any other character its
// face's advance; where legacy codes are skipped, "§" and the character after it add nothing.

#include <cstdint>

#include "core/base/utf8.hpp"
#include "core/text/legacy_codes.hpp"

namespace quarnel {

// What a character adds to a width.
enum class Advance : std::uint8_t {
    Nothing,  // a control character
    Space,    // space_advance(size)
    Glyph,    // the face's advance for the character
    Code,     // "§" where codes are skipped: nothing, and nothing for the character after it
};

// The one character that is a Space.
inline constexpr char32_t kSpace = U' ';

template <bool SkipCodes = false>
constexpr Advance advance_of(char32_t c) noexcept {
    if (SkipCodes && c == kSectionSign) return Advance::Code;
    if (c == kSpace) return Advance::Space;
    return utf8::is_control(c) ? Advance::Nothing : Advance::Glyph;
}

inline constexpr float kSpaceAdvancePerSize = 0.4f;

constexpr float space_advance(float size) noexcept { return size * kSpaceAdvancePerSize; }

}  // namespace quarnel
