#pragma once
// Short spellings for the spans, colours and styles that core tests write out by the dozen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text/color.hpp"
#include "core/text/text.hpp"

namespace quarnel::test {

inline const TextColor kRed = TextColor::named(NamedColor::Red);
inline const TextColor kGreen = TextColor::named(NamedColor::Green);
inline const TextColor kGold = TextColor::named(NamedColor::Gold);
inline const TextColor kGray = TextColor::named(NamedColor::Gray);
inline const TextColor kBlack = TextColor::named(NamedColor::Black);
inline constexpr Style kBold = StyleBit::Bold;
inline constexpr Style kItalic = StyleBit::Italic;
inline constexpr Style kBoldItalic = StyleBit::Bold | StyleBit::Italic;

inline TextColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TextColor::rgb_color({r, g, b}); }

// Leaving out the colour passes nullopt, not some default colour; to give only a style, write
// span("a", std::nullopt, kBold).
inline Span span(std::string text, std::optional<TextColor> color = std::nullopt, Style style = {}) {
    return Span{std::move(text), color, style};
}

// Owned copies of the spans.
inline std::vector<Span> to_vector(SpanRange spans) {
    std::vector<Span> out;
    out.reserve(spans.size());
    for (const SpanView s : spans) out.push_back(s.owned());
    return out;
}

}  // namespace quarnel::test
