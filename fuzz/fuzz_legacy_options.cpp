// The legacy reader with options (another code character, hex colours, a starting style, a final
// code character dropped as the game drops it), the game's code rules and the exact writer, on
// arbitrary bytes. The first byte chooses the options; the rest is the text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/text/legacy_options.hpp"
#include "fuzz_checks.hpp"

using namespace quarnel;
using fuzz::require;

namespace {

constexpr std::array<char32_t, 4> kCodeChars{U'\u00A7', U'&', U'x', U'\U0001F600'};

LegacyOptions options_from(std::uint8_t byte) {
    LegacyOptions options;
    options.code_char = kCodeChars[byte & 3];
    options.hex_colors = (byte & 4) != 0;
    options.keep_final_code_char = (byte & 8) == 0;
    if (byte & 16) options.base_color = TextColor::named(NamedColor::Gold);
    options.base_style.set(StyleBit::Bold, (byte & 32) != 0);
    options.base_style.set(StyleBit::Italic, (byte & 64) != 0);
    return options;
}

// Each character with the colour and flags it is shown in, whatever the cuts between spans.
std::vector<std::tuple<char32_t, std::optional<TextColor>, Style>> per_character(SpanRange spans) {
    std::vector<std::tuple<char32_t, std::optional<TextColor>, Style>> out;
    for (const SpanView span : spans) {
        for (std::size_t pos = 0; pos < span.text.size();) out.emplace_back(utf8::decode(span.text, pos), span.color, span.style);
    }
    return out;
}

bool holds_section_sign(SpanRange spans) {
    for (const SpanView span : spans) {
        if (span.text.find("\u00A7") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const LegacyOptions options = options_from(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    SpanStore read;
    read_legacy(text, options, read);
    const SpanRange spans = read.spans();
    for (const SpanView span : spans) require(!span.text.empty(), "the reader yields no empty span");

    SpanStore drawn_store;
    push_text_as_drawn(text, options.base_color, options.base_style, drawn_store);
    const SpanRange drawn = drawn_store.spans();
    for (const SpanView span : drawn) require(!span.text.empty(), "the game's rules yield no empty span");
    const std::string exact_drawn = to_legacy_exact(drawn, true);

    if (!fuzz::is_valid_utf8(text)) return 0;

    require(!holds_section_sign(drawn), "the game's rules leave no code in the spans");
    LegacyOptions hex_reader;
    hex_reader.hex_colors = true;
    SpanStore reread;
    read_legacy(to_legacy_exact(spans, true), hex_reader, reread);
    if (!holds_section_sign(spans)) {
        require(per_character(reread.spans()) == per_character(spans), "the exact writer keeps every character's style");
    }
    // Named colours only: every character keeps its flags, and its colour is named.
    SpanStore reread_named;
    read_legacy(to_legacy_exact(spans, false), hex_reader, reread_named);
    if (!holds_section_sign(spans)) {
        const auto named = per_character(reread_named.spans());
        const auto original = per_character(spans);
        require(named.size() == original.size(), "the exact writer keeps every character");
        for (std::size_t i = 0; i < named.size(); ++i) {
            require(std::get<2>(named[i]) == std::get<2>(original[i]), "the exact writer keeps every flag");
            require(std::get<1>(named[i]).has_value() == std::get<1>(original[i]).has_value() &&
                        (!std::get<1>(named[i]) || std::get<1>(named[i])->is_named()),
                    "without hex colours every colour is written as a named one");
        }
    }
    SpanStore reread_drawn;
    read_legacy(exact_drawn, hex_reader, reread_drawn);
    require(per_character(reread_drawn.spans()) == per_character(drawn), "the exact writer keeps the drawn text's style");
    return 0;
}
