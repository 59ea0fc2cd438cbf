#pragma once
// Checks shared by the fuzz targets: each states a property of the core that must hold for every
// input, and aborts (which libFuzzer records as a crash) when it does not.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/component.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"

namespace quarnel::fuzz {

inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
}

inline bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const bool multi_byte = static_cast<unsigned char>(text[pos]) >= 0x80;
        const std::size_t before = pos;
        utf8::decode(text, pos);
        if (multi_byte && pos - before == 1) return false;
    }
    return true;
}

// What reading back the written object of one span yields, worked out from the legacy reader
// alone: nothing for an empty text; the span itself unless its text's legacy codes colour some of
// it; otherwise the legacy pieces, each taking the span's colour where it has none and its flags
// added to their own.
inline void append_expected_round_trip(const Span& span, std::vector<Span>& out) {
    if (span.text.empty()) return;
    std::vector<Span> pieces = Quarnel::parse(span.text).take_spans();
    bool coloured = false;
    for (const Span& piece : pieces) coloured |= piece.color.has_value();
    if (!coloured) {
        out.push_back(span);
        return;
    }
    for (Span& piece : pieces) {
        if (!piece.color) piece.color = span.color;
        piece.style.bold |= span.style.bold;
        piece.style.italic |= span.style.italic;
        piece.style.underlined |= span.style.underlined;
        piece.style.strikethrough |= span.style.strikethrough;
        piece.style.obfuscated |= span.style.obfuscated;
        out.push_back(std::move(piece));
    }
}

// Writes the spans as JSON, reads them back, and compares with what the writer promises.
inline void check_json_round_trip(const std::vector<Span>& spans) {
    const std::string json = to_json(spans);
    auto reread = try_parse_json_component(json);
    require(std::holds_alternative<Quarnel>(reread), "the writer's output is read without error");
    std::vector<Span> expected;
    for (const Span& span : spans) append_expected_round_trip(span, expected);
    require(std::get<Quarnel>(reread).spans() == expected, "write then read gives the spans back");
}

}  // namespace quarnel::fuzz
