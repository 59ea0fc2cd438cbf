/*
 * Turns styled text into positioned glyphs in stages that share index ranges instead of copying
 * text. tokenize decodes and measures the spans into one glyph list with tokens over it,
 * break_lines groups those tokens into lines that are again ranges of that list, and layout walks
 * the lines with a pen to emit the placed glyphs. Because tokens and lines hold only indices, they
 * are meaningful only beside the glyph list they were cut from. measure_spans repeats the decoding
 * and summing without storing glyphs, so its filtering and order of additions have to stay in step
 * with the other two.
 */
#include "core/layout/layout.hpp"

#include "core/base/utf8.hpp"
#include "core/faces/advance.hpp"

namespace quarnel {
namespace {

constexpr char32_t kLineFeed = 0x0A;

// One twelfth, as the nearest float: the drop shadow's offset per pixel of size.
constexpr float kShadowOffsetPerSize = 0.083333336f;

FontVariant variant_of(const Style& style) noexcept { return variant_for(style.bold(), style.italic()); }

TextEffects effects_of(const Style& style) noexcept { return {style.underlined(), style.strikethrough(), style.obfuscated()}; }

TextColor color_of(const SpanView& span) noexcept { return span.color.value_or(TextColor::named(NamedColor::White)); }

// The pushes below fill the new element where it lies: a braced temporary would be stored field
// by field and copied in wider loads, which the processor cannot forward from narrower stores.
void push_token(std::vector<Token>& tokens, Token::Kind kind, std::size_t first, std::size_t count) {
    Token& token = tokens.emplace_back();
    token.kind = kind;
    token.first = first;
    token.count = count;
}

void push_glyph(std::vector<Glyph>& glyphs, char32_t c, TextColor color, float advance, FontVariant variant,
                TextEffects effects) {
    Glyph& glyph = glyphs.emplace_back();
    glyph.ch = c;
    glyph.color = color;
    glyph.advance = advance;
    glyph.variant = variant;
    glyph.effects = effects;
}

void push_placed(std::vector<PositionedGlyph>& placed, const Glyph& g, float x, float y, float size, bool shadow) {
    PositionedGlyph& out = placed.emplace_back();
    out.ch = g.ch;
    out.color = g.color;
    out.x = x;
    out.y = y;
    out.size = size;
    out.shadow = shadow;
    out.variant = g.variant;
    out.advance = g.advance;
    out.effects = g.effects;
}


// The x where a line of width `line_width` starts in a block of width `block_width` at `x`.
float line_start(TextAlign align, float x, float block_width, float line_width) noexcept {
    // With x = 10, a block of 100 and a line of 60, Center starts at (100 - 60) * 0.5 + 10 = 30
    // and Right at 110 - 60 = 50.
    switch (align) {
        case TextAlign::Center: return (block_width - line_width) * 0.5f + x;
        case TextAlign::Right: return (x + block_width) - line_width;
        case TextAlign::Left: break;
    }
    return x;
}

}  // namespace

TokenizedText tokenize(SpanRange spans, float size, const LayoutMetrics& metrics) {
    TokenizedText out;
    std::size_t characters = 0;  // every byte that is not a UTF-8 continuation byte starts one
    std::size_t separators = 0;  // spaces and line feeds: each makes a token and may close a word
    for (const SpanView span : spans) {
        for (const char byte : span.text) {
            // The comparison adds 0 or 1. For the two bytes C3 A9 of one character, C3 & C0 is C0
            // and counts, while A9 & C0 is 80 and does not.
            characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
            separators += byte == ' ' || byte == '\n';
        }
    }
    out.glyphs.reserve(characters);
    // Each separator yields at most itself and the word before it: "a b" has one separator and
    // needs 2 * 1 + 1 = 3 tokens.
    out.tokens.reserve(2 * separators + 1);  // and the last word

    // Declared outside the span loop so that a word continues when the style changes in its
    // middle.
    std::size_t word_start = 0;  // first glyph of the current word
    const auto close_word = [&] {
        // Adjacent separators leave no glyphs between them, and this test keeps them from
        // producing an empty word. The caller moves word_start on afterwards.
        if (out.glyphs.size() > word_start) {
            push_token(out.tokens, Token::Kind::Word, word_start, out.glyphs.size() - word_start);
        }
    };
    for (const SpanView span : spans) {
        const TextColor color = color_of(span);
        const FontVariant variant = variant_of(span.style);
        const TextEffects effects = effects_of(span.style);
        const std::string_view text = span.text;
        for (std::size_t pos = 0; pos < text.size();) {
            // decode moves pos past the character, which is why the loop header has no increment.
            const char32_t c = utf8::decode(text, pos);
            if (c == kLineFeed) {
                close_word();
                // A line feed stores no glyph, so the token's first is the index the next glyph
                // will get; break_lines starts the new line there.
                push_token(out.tokens, Token::Kind::Newline, out.glyphs.size(), 0);
                word_start = out.glyphs.size();
                continue;
            }
            switch (advance_of(c)) {
                case Advance::Space:
                    close_word();
                    // Pushed before its glyph, so that size() is still the index the space is
                    // about to occupy.
                    push_token(out.tokens, Token::Kind::Space, out.glyphs.size(), 1);
                    push_glyph(out.glyphs, c, color, metrics.measure_char(c, variant, size), variant, effects);
                    word_start = out.glyphs.size();
                    break;
                case Advance::Glyph:
                    push_glyph(out.glyphs, c, color, metrics.measure_char(c, variant, size), variant, effects);
                    break;
                // A dropped character does not close the word, so the letters on either side of it
                // stay together.
                default: break;
            }
        }
    }
    close_word();
    return out;
}

LineBreaks break_lines(const TokenizedText& text, std::optional<float> max_width) {
    LineBreaks out;
    // The first line exists before any token is read, so back() is valid throughout and empty text
    // still gives one line.
    out.lines.push_back({});
    float widest = 0.0f;
    const bool wrapping = max_width.has_value();
    const float limit = max_width.value_or(0.0f);

    // The line breaks before `next` (the index of the first glyph of the new line).
    const auto close_line = [&](std::size_t next) {
        Line& line = out.lines.back();
        widest = wider_block(widest, line.width);
        out.lines.push_back({next, 0, 0.0f});
    };
    // Strict comparisons: NaN on either side never breaks.
    const auto overflows = [&](float added) {
        const float current = out.lines.back().width;
        // The test on current lets the first glyph onto a line even when the limit is smaller than
        // it. An exact fit stays: with a limit of 10 and 6 used, an advance of 4 fits and 5
        // breaks.
        return wrapping && current > 0.0f && current + added > limit;
    };
    const auto append = [&](const Glyph& g) {
        Line& line = out.lines.back();
        ++line.count;
        line.width += g.advance;
    };

    for (const Token& token : text.tokens) {
        switch (token.kind) {
            case Token::Kind::Newline:
                close_line(token.first);
                break;
            case Token::Kind::Space: {
                const Glyph& space = text.glyphs[token.first];
                if (overflows(space.advance)) {
                    close_line(token.first + 1);  // the space is on neither line
                } else {
                    append(space);
                }
                break;
            }
            case Token::Kind::Word: {
                const std::span<const Glyph> word(text.glyphs.data() + token.first, token.count);
                float word_width = 0.0f;
                for (const Glyph& g : word) word_width += g.advance;
                // Moves the whole word to a fresh line first; the loop below cuts it only if it is
                // too wide there as well.
                if (overflows(word_width)) close_line(token.first);
                for (std::size_t i = 0; i < word.size(); ++i) {
                    // With a limit of 10, five characters of 4 pixels on an empty line split into
                    // 2, 2 and 1, since a third would reach 12.
                    if (overflows(word[i].advance)) close_line(token.first + i);
                    append(word[i]);
                }
                break;
            }
        }
    }
    // close_line folds in only finished lines, so the last one is added here.
    out.width = wider_block(widest, out.lines.back().width);
    return out;
}

LayoutResult layout(SpanRange spans, const LayoutSettings& settings, float x, float y,
                    const LayoutMetrics& metrics) {
    const TokenizedText text = tokenize(spans, settings.size, metrics);
    const LineBreaks breaks = break_lines(text, settings.max_width);
    const float ascent = metrics.ascent_ratio();

    LayoutResult out;
    out.width = breaks.width;
    const std::size_t line_count = breaks.lines.size();
    // line_count is at least 1, so the unsigned subtraction cannot wrap. Three lines of size 16
    // with spacing 2 give 2 * 2 + 16 * 3 = 52.
    out.height = settings.line_spacing * static_cast<float>(line_count - 1) +
                 settings.size * static_cast<float>(line_count);

    std::size_t placed = 0;
    // Summed over the lines because spaces dropped at a break remain in text.glyphs but are not
    // placed.
    for (const Line& line : breaks.lines) placed += line.count;
    out.glyphs.reserve(settings.shadow ? placed * 2 : placed);
    out.lines.reserve(line_count);

    const float offset = settings.size * kShadowOffsetPerSize;
    const float line_step = settings.size + settings.line_spacing;
    float baseline = y + ascent * settings.size;
    bool first_line = true;
    for (const Line& line : breaks.lines) {
        if (!first_line) baseline += line_step;
        first_line = false;
        // Alignment is relative to the widest line, not to max_width, so a single line starts at x
        // under every alignment.
        float pen = line_start(settings.align, x, breaks.width, line.width);
        // first indexes the output list, shadow copies included, unlike Line::first; count is
        // filled in once the glyphs are out.
        out.lines.push_back({pen, baseline, line.width, out.glyphs.size(), 0});
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            const Glyph& g = text.glyphs[i];
            if (settings.shadow) push_placed(out.glyphs, g, pen + offset, baseline + offset, settings.size, true);
            push_placed(out.glyphs, g, pen, baseline, settings.size, false);
            pen += g.advance;
        }
        out.lines.back().count = out.glyphs.size() - out.lines.back().first;
    }
    return out;
}

std::string line_text(const LayoutResult& result, const PlacedLine& line) {
    std::string text;
    for (std::size_t i = line.first; i < line.first + line.count; ++i) {
        // Indices refer to result.glyphs, so the line has to come from the same result.
        if (!result.glyphs[i].shadow) utf8::append(text, result.glyphs[i].ch);
    }
    return text;
}

float measure_spans(SpanRange spans, float size, const LayoutMetrics& metrics) {
    // The characters tokenize keeps, with the advances break_lines adds to each line in turn.
    float widest = 0.0f;
    float current = 0.0f;
    for (const SpanView span : spans) {
        const FontVariant variant = variant_of(span.style);
        const std::string_view text = span.text;
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t c = utf8::decode(text, pos);
            if (c == kLineFeed) {
                widest = wider_block(widest, current);
                current = 0.0f;
            } else if (advance_of(c) != Advance::Nothing) {
                current += metrics.measure_char(c, variant, size);
            }
        }
    }
    return wider_block(widest, current);
}

float FontSystemMetrics::measure_char(char32_t c, FontVariant variant, float size) const {
    return fonts_.measure_char(c, variant, size);
}

float FontSystemMetrics::ascent_ratio() const { return fonts_.ascent_ratio(FontVariant::Regular); }

}  // namespace quarnel
