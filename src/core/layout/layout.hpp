#pragma once
// Layout: formatted text -> positioned glyphs. Three steps, each usable on its own:
//   tokenize     spans -> measured glyphs grouped into words, spaces and line breaks;
//   break_lines  tokens -> lines (sees only the measured advances, never fonts or styles);
//   place        lines -> positioned glyphs, aligned within the text block, with shadow copies.
//
// Units: pixels in 32-bit floats; x to the right, y downwards; a glyph's y is its baseline.
// `size` is the em size in pixels. No setting is validated: zero, negative, infinite and NaN
// values flow through the arithmetic unchanged (a comparison with NaN is false, so NaN never
// breaks a line).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/text/color.hpp"
#include "core/faces/font_system.hpp"
#include "core/text/text.hpp"

namespace quarnel {

enum class TextAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// The settings of one layout call.
struct LayoutSettings {
    std::optional<float> max_width;  // wrapping width in pixels; absent: lines end only at line feeds
    float size = 0.0f;               // em size in pixels; also the height of one line
    float line_spacing = 0.0f;       // pixels added between consecutive lines (negative: closer)
    bool shadow = false;             // every glyph gets a drop-shadow copy
    TextAlign align = TextAlign::Left;
};

// The formatting flags that do not choose a face. Layout carries them to the renderer and never
// reads them: lines and substituted characters take no room of their own.
struct TextEffects {
    bool underlined = false;
    bool strikethrough = false;
    bool obfuscated = false;
    friend bool operator==(const TextEffects&, const TextEffects&) = default;
};

// One measured character.
struct Glyph {
    char32_t ch = 0;
    TextColor color = TextColor::named(NamedColor::White);
    float advance = 0.0f;  // pixels
    FontVariant variant = FontVariant::Regular;
    TextEffects effects;
};

// One unit of line breaking. A Word or a Space refers to its glyphs by position in the glyph
// list it was cut from (a Word holds at least one glyph, a Space exactly one); a Newline holds
// none.
struct Token {
    enum class Kind : std::uint8_t { Word, Space, Newline };
    Kind kind = Kind::Newline;
    std::size_t first = 0;  // index of the first glyph
    std::size_t count = 0;  // number of glyphs
};

// The measured text: every glyph in text order and the tokens over it.
struct TokenizedText {
    std::vector<Glyph> glyphs;
    std::vector<Token> tokens;
};

// What layout needs to know of the fonts.
class LayoutMetrics {
public:
    virtual ~LayoutMetrics() = default;
    // The advance in pixels of `c` in `variant` at `size`.
    virtual float measure_char(char32_t c, FontVariant variant, float size) const = 0;
    // The ascender of the regular face as a fraction of the em size; places the first baseline.
    virtual float ascent_ratio() const = 0;
};

// Cuts spans into tokens, measuring each kept character exactly once, in text order. Words run
// across span boundaries; control characters other than the line feed are dropped; a span
// without a colour is white.
TokenizedText tokenize(SpanRange spans, float size, const LayoutMetrics& metrics);

// One line: glyphs [first, first + count) of the glyph list, and the sum of their advances.
struct Line {
    std::size_t first = 0;
    std::size_t count = 0;
    float width = 0.0f;
};

struct LineBreaks {
    std::vector<Line> lines;  // at least one
    float width = 0.0f;       // the widest line, at least 0; NaN when a line's width is NaN
};

// The width of a block of width `block` (0 for no line yet) with a line of width `line` added:
// the wider of the two, NaN when either is NaN. A NaN size gives each line a NaN width, and the
// block must then be NaN as well, as measuring the text gives, not a width no line has.
inline float wider_block(float block, float line) noexcept { return line > block || std::isnan(line) ? line : block; }

// Breaks the tokens into lines at line feeds and, when `max_width` is present, where the next
// space, word or character would not fit. The first glyph of a line is always placed however
// wide it is; a word wider than the line is cut between characters; a space that would overflow
// closes the line and is dropped.
LineBreaks break_lines(const TokenizedText& text, std::optional<float> max_width);

// One entry of the layout result.
struct PositionedGlyph {
    char32_t ch = 0;
    TextColor color = TextColor::named(NamedColor::White);  // a shadow copy keeps the glyph's colour
    float x = 0.0f;     // pen position: the left end of the character's advance
    float y = 0.0f;     // baseline
    float size = 0.0f;  // em size in pixels
    bool shadow = false;
    FontVariant variant = FontVariant::Regular;
    float advance = 0.0f;  // pixels: where the next character's pen lies, x + advance
    TextEffects effects;
};

// One placed line of the result.
struct PlacedLine {
    float x = 0.0f;         // start: the pen position of its first glyph
    float baseline = 0.0f;  // y
    float width = 0.0f;     // sum of its advances, spaces included
    std::size_t first = 0;  // its entries in LayoutResult::glyphs: [first, first + count),
    std::size_t count = 0;  // shadow copies included
};

struct LayoutResult {
    std::vector<PositionedGlyph> glyphs;  // drawing order: line by line, each shadow just before its glyph
    float width = 0.0f;                   // the widest line, as LineBreaks::width
    float height = 0.0f;                  // line_spacing * (lines - 1) + size * lines
    std::vector<PlacedLine> lines;        // at least one, top to bottom
};

// The characters of `line` (shadow copies left out) as UTF-8, spaces as laid out.
std::string line_text(const LayoutResult& result, const PlacedLine& line);

// The one layout entry point: the three steps with the text block's top-left corner at (x, y).
LayoutResult layout(SpanRange spans, const LayoutSettings& settings, float x, float y,
                    const LayoutMetrics& metrics);

// The block width that layout gives the spans without a maximum width: the widest of the lines
// that line feeds end, each span measured in its own variant. Equal to layout(...).width bit for
// bit (the same advances added in the same order), without keeping any glyph.
float measure_spans(SpanRange spans, float size, const LayoutMetrics& metrics);

// The metrics of one FontSystem, for layout(). Holds a reference to it and nothing else. Never
// fails other than by a face that cannot be loaded; asks for the regular face's ascent ratio,
// which loads that face even when the text uses only other variants.
class FontSystemMetrics final : public LayoutMetrics {
public:
    explicit FontSystemMetrics(const FontSystem& fonts) noexcept : fonts_(fonts) {}
    float measure_char(char32_t c, FontVariant variant, float size) const override;
    float ascent_ratio() const override;

private:
    const FontSystem& fonts_;
};

}  // namespace quarnel
