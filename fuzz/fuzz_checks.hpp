#pragma once
// Checks shared by the fuzz targets: each states a property of the core that must hold for every
// input, and aborts (which libFuzzer records as a crash) when it does not.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/component/component.hpp"
#include "core/text/markup.hpp"
#include "core/text/text.hpp"
#include "core/base/utf8.hpp"
#include "support/spans.hpp"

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
inline void append_expected_round_trip(const SpanView& span, std::vector<Span>& out) {
    if (span.text.empty()) return;
    std::vector<Span> pieces = test::to_vector(Quarnel::parse(span.text).spans());
    bool coloured = false;
    for (const Span& piece : pieces) coloured |= piece.color.has_value();
    if (!coloured) {
        out.push_back(span.owned());
        return;
    }
    for (Span& piece : pieces) {
        if (!piece.color) piece.color = span.color;
        piece.style = piece.style | span.style;
        out.push_back(std::move(piece));
    }
}

// Writes the spans as JSON, reads them back, and compares with what the writer promises.
inline void check_json_round_trip(SpanRange spans) {
    const std::string json = to_json(spans);
    auto reread = try_parse_json_component(json);
    require(std::holds_alternative<Quarnel>(reread), "the writer's output is read without error");
    std::vector<Span> expected;
    for (const SpanView span : spans) append_expected_round_trip(span, expected);
    require(std::get<Quarnel>(reread).spans() == expected, "write then read gives the spans back");
}

// Reads HTML as the writer writes it: tags (<br>, </span>, <span ...> with quoted attribute values
// free of < and >) and text with the five entities. Gives the text with <br> as a line feed, or
// nothing when the markup is not of that form; counts the <span> tags.
inline std::optional<std::string> read_html(std::string_view html, std::size_t& span_tags) {
    constexpr std::string_view kEntities[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    std::string text;
    span_tags = 0;
    for (std::size_t pos = 0; pos < html.size();) {
        const std::string_view rest = html.substr(pos);
        if (rest.starts_with("<br>")) {
            text.push_back('\n');
            pos += 4;
        } else if (rest.starts_with("</span>")) {
            pos += 7;
        } else if (rest.starts_with("<span ") || rest.starts_with("<span>")) {
            const std::size_t close = rest.find('>');
            if (close == std::string_view::npos || rest.substr(1, close - 1).find('<') != std::string_view::npos) {
                return std::nullopt;
            }
            ++span_tags;
            pos += close + 1;
        } else if (rest[0] == '&') {
            bool known = false;
            for (const auto& [entity, character] : kEntities) {
                if (!rest.starts_with(entity)) continue;
                text += character;
                pos += entity.size();
                known = true;
                break;
            }
            if (!known) return std::nullopt;
        } else if (rest[0] == '<' || rest[0] == '>' || rest[0] == '"' || rest[0] == '\'') {
            return std::nullopt;
        } else {
            text.push_back(rest[0]);
            ++pos;
        }
    }
    return text;
}

// Removes the Select Graphic Rendition sequences, ESC "[" digits and ";" then "m", from the
// terminal text and counts them; nothing when an ESC starts anything else.
inline std::optional<std::string> strip_sgr(std::string_view ansi, std::size_t& sequences) {
    std::string text;
    sequences = 0;
    for (std::size_t pos = 0; pos < ansi.size();) {
        if (ansi[pos] != '\x1b') {
            text.push_back(ansi[pos++]);
            continue;
        }
        if (pos + 1 >= ansi.size() || ansi[pos + 1] != '[') return std::nullopt;
        pos += 2;
        while (pos < ansi.size() && (ansi[pos] == ';' || (ansi[pos] >= '0' && ansi[pos] <= '9'))) ++pos;
        if (pos >= ansi.size() || ansi[pos] != 'm') return std::nullopt;
        ++pos;
        ++sequences;
    }
    return text;
}

// The HTML and terminal writers on UTF-8 spans: HTML read back gives every text, one <span> per
// styled non-empty span; the terminal text is every text without its controls (line feed and tab
// kept), one sequence per span left with text, plus the final reset.
inline void check_markup(SpanRange spans) {
    std::string all_text;
    std::string terminal_text;
    std::size_t styled = 0;
    std::size_t shown = 0;
    for (const SpanView span : spans) {
        all_text += span.text;
        styled += !span.text.empty() && (span.color || span.style != Style{});
        std::string kept;
        for (std::size_t pos = 0; pos < span.text.size();) {
            const std::size_t start = pos;
            const char32_t c = utf8::decode(span.text, pos);
            if (!utf8::is_control(c) || c == U'\n' || c == U'\t') kept.append(span.text.substr(start, pos - start));
        }
        shown += !kept.empty();
        terminal_text += kept;
    }

    std::size_t span_tags = 0;
    const std::optional<std::string> html_text = read_html(to_html(spans), span_tags);
    require(html_text.has_value(), "HTML output is tags, entities and escaped text");
    require(*html_text == all_text, "HTML output holds every text");
    require(span_tags == styled, "one <span> per styled span with text");

    const std::string ansi = to_ansi(spans);
    std::size_t sequences = 0;
    const std::optional<std::string> ansi_text = strip_sgr(ansi, sequences);
    require(ansi_text.has_value(), "every ESC in terminal output starts a graphic rendition sequence");
    require(*ansi_text == terminal_text, "terminal output holds every text without its controls");
    require(sequences == (shown == 0 ? 0 : shown + 1), "one sequence per shown span, then a reset");
    require(shown == 0 || ansi.ends_with("\x1b[0m"), "terminal output ends with a reset");
}

}  // namespace quarnel::fuzz
