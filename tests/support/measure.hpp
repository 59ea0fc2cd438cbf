#pragma once
// Test support: UTF-8 text measured as the binding measures a str, through its code points in
// the narrowest form that holds them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/faces/font_system.hpp"
#include "support/code_point_units.hpp"

namespace quarnel::testing_support {

inline std::u32string code_points_of(std::string_view utf8_text) {
    std::u32string text;
    for (std::size_t pos = 0; pos < utf8_text.size();) text += utf8::decode(utf8_text, pos);
    return text;
}

// FontSystem::measure_text of the text's code points: the regular face, legacy codes skipped.
inline float measure_utf8(const FontSystem& fonts, std::string_view utf8_text, float size) {
    const std::u32string text = code_points_of(utf8_text);
    return fonts.measure_text(Units(text, narrowest_width(text)).view(), size);
}

// FontSystem::measure_text_family of the text's code points: "§" is measured like any character.
inline float measure_family_utf8(const FontSystem& fonts, std::string_view utf8_text, FontFamily family, float size) {
    const std::u32string text = code_points_of(utf8_text);
    return fonts.measure_text_family(Units(text, narrowest_width(text)).view(), family, size);
}

// The text in the face of `variant`, legacy codes skipped, as measure_utf8 measures it in the
// regular face.
inline float measure_styled_utf8(const FontSystem& fonts, std::string_view utf8_text, FontVariant variant, float size) {
    const std::u32string text = code_points_of(utf8_text);
    const std::vector<std::uint32_t> units(text.begin(), text.end());
    return fonts.font_for_variant(variant).add_advances<true>(units.data(), units.data() + units.size(), size, 0.0f);
}

}  // namespace quarnel::testing_support
