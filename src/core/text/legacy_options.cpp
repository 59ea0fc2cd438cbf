/*
 * Turns coded text into spans and spans back into coded text. Reading packs the options into a
 * rule for legacy::read, which writes plain text straight into the store's buffer and reports
 * where each span ends; reading text as drawn is the same pass with other options. Writing follows
 * the colour and flags a reader would hold so far and emits just the codes that lead to the next
 * span.
 */
#include "core/text/legacy_options.hpp"

#include <cstdint>
#include <span>

#include "core/base/hex.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/text/legacy_reader.hpp"

namespace quarnel {
namespace {

// Codes can add a flag but not remove a single one, so going from flags k and l to k alone gives
// true, and k to k and l gives false.
bool clears_some_flag(const Style& from, const Style& to) noexcept {
    bool cleared = false;
    for_each_style_flag([&](const StyleFlag& flag) { cleared = cleared || (from.has(flag.bit) && !(to.has(flag.bit))); });
    return cleared;
}

// Each hex digit becomes a code of its own, the form read_hex_color expects: {255, 170, 0} gives
// "§x§f§f§a§a§0§0".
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
    const legacy::Rule rule{options.code_char, options.hex_colors, pack(options.base_color), options.base_style.bits(),
                            options.keep_final_code_char};
    // The spans' texts are written in place: codes only ever take bytes away.
    const std::size_t offset = spans.text().size();
    char* const out = spans.extend_text(text.size());
    const char* const written = legacy::read(std::span<const char>(text.data(), text.size()), rule, out,
                                             [&](const char* at, PackedColor color, std::uint8_t style) {
                                                 // `at` points into the newly added bytes, while the
                                                 // store counts from the start of its whole text,
                                                 // hence the offset taken before extending.
                                                 spans.end_span_at(offset + static_cast<std::size_t>(at - out), color, style);
                                             });
    // For "§aHi", 5 bytes are requested and 2 written, so 3 are reported unused.
    spans.unused(text.size() - static_cast<std::size_t>(written - out));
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
        // {100, 100, 100} is 675 from dark_gray and 14700 from gray, so dark_gray wins.
        if (distance(rgb(candidate)) < distance(rgb(best))) best = candidate;
    }
    return best;
}

std::string to_legacy_exact(SpanRange spans, bool hex_colors) {
    std::string out;
    // What a reader holds after the output so far.
    PackedColor color = 0;  // as the spans keep it: 0 for none
    Style style;
    for (const SpanView span : spans) {
        if (span.text.empty()) continue;
        std::optional<TextColor> wanted = span.color;
        // Mapped before the comparison below, so neighbouring RGB colours with the same nearest
        // name share one code.
        if (wanted && !wanted->is_named() && !hex_colors) wanted = TextColor::named(nearest_named_color(wanted->rgb()));
        if ((color != 0 && !wanted) || clears_some_flag(style, span.style)) {
            append_legacy_code(out, 'r');
            color = 0;
            style = Style{};
        }
        if (wanted && pack(wanted) != color) {
            append_color_code(out, *wanted);
            color = pack(wanted);
            style = Style{};  // a colour code clears the flags
        }
        // After a colour change `style` is empty, so flags that carry over are written again: red
        // with l, then gold with l, gives "§6§l".
        for_each_style_flag([&](const StyleFlag& flag) {
            if (span.style.has(flag.bit) && !(style.has(flag.bit))) append_legacy_code(out, flag.legacy_code);
        });
        style = span.style;
        out += span.text;
    }
    return out;
}

}  // namespace quarnel
