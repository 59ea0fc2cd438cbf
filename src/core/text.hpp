#pragma once
// Styled text: spans, the text container, the span builder, and the legacy "§" codes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/code_points.hpp"
#include "core/color.hpp"

namespace quarnel {

// The five formatting flags, always in this order.
struct Style {
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool strikethrough = false;
    bool obfuscated = false;
    friend bool operator==(const Style&, const Style&) = default;
};

// Everything each output form calls one flag, in Style order: the one table every reader and
// writer of flags walks.
struct StyleFlag {
    bool Style::*member;
    char legacy_code;             // after "§"
    std::string_view json_key;    // also the Python attribute and the repr's field name
    std::string_view ansi_code;   // the SGR parameter
    // The CSS declaration and its property; empty for a flag that is no declaration (obfuscated
    // text gets a class instead).
    std::string_view css_declaration;
    std::string_view css_property;
};

inline constexpr std::array<StyleFlag, 5> kStyleFlags{{
    {&Style::bold, 'l', "bold", "1", "font-weight:bold", "font-weight"},
    {&Style::italic, 'o', "italic", "3", "font-style:italic", "font-style"},
    {&Style::underlined, 'n', "underlined", "4", "text-decoration:underline", "text-decoration"},
    {&Style::strikethrough, 'm', "strikethrough", "9", "text-decoration:line-through", "text-decoration"},
    {&Style::obfuscated, 'k', "obfuscated", "5", "", ""},
}};

// Calls f(const StyleFlag&) for each flag in order, unrolled, so that every call sees its row as
// constants: the writers then cost what hand-written tests of each flag would.
template <class F>
constexpr void for_each_style_flag(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(kStyleFlags[I]), ...);
    }(std::make_index_sequence<kStyleFlags.size()>{});
}

// The flag a legacy formatting code sets (lower-case code), or null.
constexpr const StyleFlag* flag_from_code(char32_t code) noexcept {
    for (const StyleFlag& flag : kStyleFlags) {
        if (static_cast<char32_t>(flag.legacy_code) == code) return &flag;
    }
    return nullptr;
}

// One styled run. The legacy reader never produces an empty text; a builder may.
struct Span {
    std::string text;  // UTF-8
    std::optional<TextColor> color;
    Style style;
    friend bool operator==(const Span&, const Span&) = default;
};

class SpanBuilder;

// Formatted text: an ordered list of spans. Adjacent spans are never merged.
class Quarnel {
public:
    Quarnel() = default;
    explicit Quarnel(std::vector<Span> spans) noexcept : spans_(std::move(spans)) {}

    // Reads legacy-coded text. Never fails.
    static Quarnel parse(std::string_view text);
    // The same for text in code points.
    static Quarnel parse(const CodePoints& text);

    const std::vector<Span>& spans() const noexcept { return spans_; }
    std::vector<Span> take_spans() noexcept { return std::move(spans_); }

    std::string plain_text() const;
    std::string to_legacy() const;
    // True when no span has a non-empty text.
    bool is_empty() const noexcept;
    // This text's spans followed by the other's.
    Quarnel concat(const Quarnel& other) const;
    // A builder holding copies of these spans, its current span holding `text`, plain.
    SpanBuilder span(std::string_view text) const;

private:
    std::vector<Span> spans_;
};

// Builds a Quarnel step by step: the finished spans plus the span being styled.
class SpanBuilder {
public:
    SpanBuilder(std::vector<Span> finished, std::string current_text)
        : finished_(std::move(finished)), current_{std::move(current_text), std::nullopt, {}} {}

    void color(TextColor c) noexcept { current_.color = c; }
    void bold() noexcept { current_.style.bold = true; }
    void italic() noexcept { current_.style.italic = true; }
    void underlined() noexcept { current_.style.underlined = true; }
    void strikethrough() noexcept { current_.style.strikethrough = true; }
    void obfuscated() noexcept { current_.style.obfuscated = true; }
    // Appends the current span, whatever its text, and starts a new plain one.
    void then(std::string_view text);
    // Appends the current span and hands over everything; the builder is spent afterwards.
    Quarnel build() &&;

private:
    std::vector<Span> finished_;
    Span current_;
};

// Applies one legacy code character as the reader does: "r" clears colour and flags, a colour code
// sets the colour and clears the flags, a formatting code sets its flag, anything else changes
// nothing. ASCII upper-case letters count as their lower-case forms.
void apply_legacy_code(char32_t code, std::optional<TextColor>& color, Style& style) noexcept;

// Removes every "§" and the character after it; a final lone "§" is removed too.
std::string strip_codes(std::string_view text);
// The number of characters strip_codes would keep, without building the string.
std::size_t count_visible_chars(std::string_view text) noexcept;

// The same two for text in code points. strip_codes_into writes the kept code points to `out`, in
// the text's own width (room for text.length of them), in one pass, and says how many it kept and
// which form holds them: the caller can keep the result where it was written, or narrow it when
// the characters removed were the only wide ones.
struct StrippedCodePoints {
    std::size_t length = 0;
    // Every kept code point ORed together: narrowest_width_for(kept_bits) is the narrowest form that
    // holds them all, and kept_bits < 0x80 exactly when all are ASCII.
    std::uint32_t kept_bits = 0;
    // 1 when the text ends with a "§": the code character that goes with it, if more text follows
    // (stripping a long text a piece at a time), is the next piece's first.
    std::size_t overrun = 0;
};
StrippedCodePoints strip_codes_into(const CodePoints& text, void* out) noexcept;
std::size_t count_visible_chars(const CodePoints& text) noexcept;

}  // namespace quarnel
