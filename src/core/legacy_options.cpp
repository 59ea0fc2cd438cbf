/*
 * Turns text with embedded colour and formatting codes into styled spans, and turns spans back
 * into such text. The reader carries a current colour and style through the text, closes a span
 * before each code and lets the code change that state for what follows. The writer works the
 * other way: it tracks the state a reader would hold after the output so far and emits codes where
 * the next span differs. Both sides depend on a colour code clearing the flags, so that rule has
 * to change in both or in neither.
 */
#include "core/legacy_options.hpp"

#include <array>
#include <cstdint>

#include "core/utf8.hpp"

namespace quarnel {
namespace {

// The flags in the order writers emit them, with their code characters.
struct FlagCode {
    bool Style::*flag;
    char code;
};
// Both the reset test and the writing loop in to_legacy_exact walk this table, so a flag left out
// of it would be neither written nor reset.
constexpr std::array<FlagCode, 5> kFlagCodes{{
    {&Style::bold, 'l'},
    {&Style::italic, 'o'},
    {&Style::underlined, 'n'},
    {&Style::strikethrough, 'm'},
    {&Style::obfuscated, 'k'},
}};

constexpr std::size_t kHexDigitCount = 6;

bool is_hex_digit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// At `pos`, just past a code character: the rest of an RGB colour code, either "x" and six pairs of
// the code character and a hex digit, or "#" and six hex digits. On success `pos` moves past it.
std::optional<TextColor> read_hex_color(std::string_view text, std::size_t& pos, std::string_view code_char) {
    if (pos >= text.size()) return std::nullopt;
    const char marker = text[pos];
    const bool paired = marker == 'x' || marker == 'X';
    if (!paired && marker != '#') return std::nullopt;
    // Digits are gathered apart from the text because the paired form has a code character between
    // them.
    std::array<char, kHexDigitCount> digits{};
    std::size_t at = pos + 1;
    for (char& digit : digits) {
        if (paired) {
            // The size test comes first so that a text cut off in the middle of a colour is
            // refused, with `pos` still where the caller put it.
            if (text.size() - at < code_char.size() || text.compare(at, code_char.size(), code_char) != 0) {
                return std::nullopt;
            }
            at += code_char.size();
        }
        if (at == text.size() || !is_hex_digit(text[at])) return std::nullopt;
        digit = text[at++];
    }
    pos = at;
    return TextColor::from_hex(std::string_view(digits.data(), digits.size()));
}

// Turning a flag on needs just its own code, but no code turns a single flag off, so this case
// forces a reset.
bool clears_some_flag(const Style& from, const Style& to) noexcept {
    for (const FlagCode& entry : kFlagCodes) {
        if (from.*entry.flag && !(to.*entry.flag)) return true;
    }
    return false;
}

void append_code(std::string& out, char code) {
    out += "\u00A7";
    out.push_back(code);
}

// An RGB colour takes the paired form that read_hex_color accepts: (255, 128, 0) becomes
// §x§f§f§8§0§0§0, high digit of each channel first.
void append_color_code(std::string& out, const TextColor& color) {
    if (color.is_named()) {
        append_code(out, code(color.named_color()));
        return;
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    const Rgb v = color.rgb();
    append_code(out, 'x');
    for (const std::uint8_t channel : {v.r, v.g, v.b}) {
        append_code(out, kHexDigits[channel >> 4]);
        append_code(out, kHexDigits[channel & 0xF]);
    }
}

}  // namespace

// Appends to `spans` and leaves what is already there. With "§" as the code character, "a§lb"
// flushes "a" at byte 1, reads the code at byte 3 and restarts the run at byte 4, so "b" becomes a
// bold span.
void read_legacy(std::string_view text, const LegacyOptions& options, std::vector<Span>& spans) {
    std::string code_char;
    utf8::append(code_char, options.code_char);
    std::optional<TextColor> color = options.base_color;
    Style style = options.base_style;
    std::size_t run_start = 0;  // byte offset where the current run of plain text begins
    const auto flush = [&](std::size_t run_end) {
        // Adjacent codes leave an empty run between them, which produces no span.
        if (run_end > run_start) spans.push_back(Span{std::string(text.substr(run_start, run_end - run_start)), color, style});
    };
    // Runs between codes are copied without decoding them: in UTF-8 the bytes of one character
    // never occur inside another.
    for (std::size_t sign = text.find(code_char); sign != std::string_view::npos;
         sign = text.find(code_char, run_start)) {
        std::size_t pos = sign + code_char.size();
        // When the final code character is kept, `run_start` stays put and the flush after the
        // loop takes it in as text. Otherwise the run before it is flushed here and the last flush
        // finds nothing.
        if (pos == text.size()) {
            if (!options.keep_final_code_char) {
                flush(sign);
                run_start = text.size();
            }
            break;
        }
        flush(sign);
        if (options.hex_colors) {
            // Tried before the single-character codes. On failure `pos` has not moved, so the same
            // character is then read as an ordinary code.
            if (const auto rgb = read_hex_color(text, pos, code_char)) {
                color = rgb;
                style = Style{};
                run_start = pos;
                continue;
            }
        }
        const char32_t code = utf8::decode(text, pos);
        run_start = pos;
        // Handled here because apply_legacy_code would clear to no colour and no flags, while a
        // reset in this reader returns to the caller's base.
        if (code == 'r' || code == 'R') {
            color = options.base_color;
            style = options.base_style;
        } else {
            apply_legacy_code(code, color, style);
        }
    }
    flush(text.size());
}

// Passing the colour and style as the base makes a reset code inside `text` return to them.
void push_text_as_drawn(std::string_view text, std::optional<TextColor> color, Style style, std::vector<Span>& spans) {
    LegacyOptions options;
    options.base_color = color;
    options.base_style = style;
    options.keep_final_code_char = false;
    read_legacy(text, options, spans);
}

// Compares squared distances, at most 3 x 255 x 255 = 195075, which an int holds. The strict
// comparison gives a tie to the colour with the lower number.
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

// A bold "a" followed by a plain "b", both uncoloured, gives "§la§rb".
std::string to_legacy_exact(const std::vector<Span>& spans, bool hex_colors) {
    std::string out;
    // What a reader holds after the output so far.
    std::optional<TextColor> color;
    Style style;
    for (const Span& span : spans) {
        if (span.text.empty()) continue;
        std::optional<TextColor> wanted = span.color;
        // Substituting before the comparison below means that two RGB colours with the same
        // nearest named colour need just one code between them.
        if (wanted && !wanted->is_named() && !hex_colors) wanted = TextColor::named(nearest_named_color(wanted->rgb()));
        if ((color && !wanted) || clears_some_flag(style, span.style)) {
            append_code(out, 'r');
            color.reset();
            // With the held state emptied, the steps below write the span's colour and flags again
            // in full.
            style = Style{};
        }
        if (wanted && wanted != color) {
            append_color_code(out, *wanted);
            color = wanted;
            style = Style{};  // a colour code clears the flags
        }
        for (const FlagCode& entry : kFlagCodes) {
            if (span.style.*entry.flag && !(style.*entry.flag)) append_code(out, entry.code);
        }
        // The held flags now equal the span's: extra ones were reset above and missing ones were
        // just written.
        style = span.style;
        out += span.text;
    }
    return out;
}

}  // namespace quarnel
