#include "core/text/legacy_options.hpp"

#include <array>
#include <cstdint>

#include "core/base/hex.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/base/utf8.hpp"

namespace quarnel {
namespace {

constexpr std::size_t kHexDigitCount = 6;

// At `pos`, just past a code character: the rest of an RGB colour code, either "x" and six pairs of
// the code character and a hex digit, or "#" and six hex digits. On success `pos` moves past it.
std::optional<TextColor> read_hex_color(std::string_view text, std::size_t& pos, std::string_view code_char) {
    if (pos >= text.size()) return std::nullopt;
    const char marker = text[pos];
    const bool paired = marker == 'x' || marker == 'X';
    if (!paired && marker != '#') return std::nullopt;
    std::array<char, kHexDigitCount> digits{};
    std::size_t at = pos + 1;
    for (char& digit : digits) {
        if (paired) {
            if (text.size() - at < code_char.size() || text.compare(at, code_char.size(), code_char) != 0) {
                return std::nullopt;
            }
            at += code_char.size();
        }
        if (at == text.size() || hex_digit_value(text[at]) < 0) return std::nullopt;
        digit = text[at++];
    }
    pos = at;
    return TextColor::from_hex(std::string_view(digits.data(), digits.size()));
}

bool clears_some_flag(const Style& from, const Style& to) noexcept {
    bool cleared = false;
    for_each_style_flag([&](const StyleFlag& flag) { cleared = cleared || (from.*flag.member && !(to.*flag.member)); });
    return cleared;
}

void append_color_code(std::string& out, const TextColor& color) {
    if (color.is_named()) {
        append_legacy_code(out, code(color.named_color()));
        return;
    }
    const Rgb v = color.rgb();
    append_legacy_code(out, 'x');
    for (const std::uint8_t channel : {v.r, v.g, v.b}) {
        std::string digits;
        append_hex_byte(digits, channel, HexCase::Lower);
        append_legacy_code(out, digits[0]);
        append_legacy_code(out, digits[1]);
    }
}

}  // namespace

void read_legacy(std::string_view text, const LegacyOptions& options, SpanStore& spans) {
    std::string code_char;
    utf8::append(code_char, options.code_char);
    std::optional<TextColor> color = options.base_color;
    Style style = options.base_style;
    // Players type "&" in ordinary words ("AT&T", "fish & chips"), so servers read another code
    // character as a code only before a code; "§" keeps the game's rule, which drops it and the
    // character after it whatever that character is.
    const bool unknown_codes_are_text = options.code_char != kSectionSign;
    std::size_t run_start = 0;  // byte offset where the current run of plain text begins
    const auto flush = [&](std::size_t run_end) {
        if (run_end > run_start) spans.append(text.substr(run_start, run_end - run_start), color, style);
    };
    for_each_legacy_code(
        text,
        [&](const LegacyCode& c) -> std::size_t {
            if (!c.code) {  // the code character ends the text
                if (!options.keep_final_code_char) {
                    flush(c.sign);
                    run_start = text.size();
                }
                return c.end;
            }
            std::size_t pos = c.sign + code_char.size();
            if (options.hex_colors) {
                if (const auto rgb = read_hex_color(text, pos, code_char)) {
                    flush(c.sign);
                    color = rgb;
                    style = Style{};
                    run_start = pos;
                    return pos;
                }
            }
            // The code character stays in the run, and the character after it is read afresh:
            // in "&&a" the first "&" is text and "&a" a code.
            if (unknown_codes_are_text && !is_legacy_code(*c.code)) return pos;
            flush(c.sign);
            run_start = c.end;
            if (*c.code == 'r' || *c.code == 'R') {
                color = options.base_color;
                style = options.base_style;
            } else {
                apply_legacy_code(*c.code, color, style);
            }
            return c.end;
        },
        code_char);
    flush(text.size());
}

void push_text_as_drawn(std::string_view text, std::optional<TextColor> color, Style style, SpanStore& spans) {
    LegacyOptions options;
    options.base_color = color;
    options.base_style = style;
    options.keep_final_code_char = false;
    read_legacy(text, options, spans);
}

NamedColor nearest_named_color(Rgb value) noexcept {
    const auto distance = [&](Rgb other) {
        const int dr = value.r - other.r;
        const int dg = value.g - other.g;
        const int db = value.b - other.b;
        return dr * dr + dg * dg + db * db;
    };
    NamedColor best = NamedColor::Black;
    for (int i = 1; i < kNamedColorCount; ++i) {
        const auto candidate = static_cast<NamedColor>(i);
        if (distance(rgb(candidate)) < distance(rgb(best))) best = candidate;
    }
    return best;
}

std::string to_legacy_exact(SpanRange spans, bool hex_colors) {
    std::string out;
    // What a reader holds after the output so far.
    std::optional<TextColor> color;
    Style style;
    for (const SpanView span : spans) {
        if (span.text.empty()) continue;
        std::optional<TextColor> wanted = span.color;
        if (wanted && !wanted->is_named() && !hex_colors) wanted = TextColor::named(nearest_named_color(wanted->rgb()));
        if ((color && !wanted) || clears_some_flag(style, span.style)) {
            append_legacy_code(out, 'r');
            color.reset();
            style = Style{};
        }
        if (wanted && wanted != color) {
            append_color_code(out, *wanted);
            color = wanted;
            style = Style{};  // a colour code clears the flags
        }
        for_each_style_flag([&](const StyleFlag& flag) {
            if (span.style.*flag.member && !(style.*flag.member)) append_legacy_code(out, flag.legacy_code);
        });
        style = span.style;
        out += span.text;
    }
    return out;
}

}  // namespace quarnel
