#pragma once
// The legacy reader's rule over the walk of legacy_codes.hpp, for UTF-8 and for a str's code
// points alike: what each code character does, RGB colour codes, and the spans written in place.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/base/ascii_blocks.hpp"
#include "core/base/hex.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/text/text.hpp"

namespace quarnel::legacy {

// What one legacy code character does to the packed colour and flags, for every ASCII character
// (anything else changes nothing): reset, set a named colour and clear the flags, or add a flag.
struct CodeAction {
    enum Kind : std::uint8_t { None, Reset, Color, Flag };
    Kind kind = None;
    std::uint8_t flag = 0;  // the flag's bit
    PackedColor color = 0;  // the named colour, packed
};

inline constexpr std::array<CodeAction, 128> kCodeActions = [] {
    std::array<CodeAction, 128> table{};
    const auto both_cases = [&](char c, CodeAction action) {
        table[static_cast<unsigned char>(c)] = action;
        if (c >= 'a' && c <= 'z') table[static_cast<unsigned char>(c - 'a' + 'A')] = action;
    };
    for (int i = 0; i < kNamedColorCount; ++i) {
        const auto color = static_cast<NamedColor>(i);
        both_cases(code(color), {CodeAction::Color, 0, TextColor::named(color).packed()});
    }
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
        both_cases(kStyleFlags[i].legacy_code, {CodeAction::Flag, static_cast<std::uint8_t>(1u << i), 0});
    }
    both_cases('r', {CodeAction::Reset, 0, 0});
    return table;
}();

constexpr CodeAction action_of(char32_t code) noexcept { return code < kCodeActions.size() ? kCodeActions[code] : CodeAction{}; }

// apply_legacy_code, inline for the readers.
inline void apply_code(char32_t code, PackedColor& color, std::uint8_t& style) noexcept {
    const CodeAction action = action_of(code);
    switch (action.kind) {
        case CodeAction::None: break;
        case CodeAction::Reset:
            color = 0;
            style = 0;
            break;
        case CodeAction::Color:
            color = action.color;
            style = 0;
            break;
        case CodeAction::Flag: style |= action.flag; break;
    }
}

// How a reader takes codes; LegacyOptions, packed as the spans keep colour and flags.
struct Rule {
    char32_t code_char = kSectionSign;
    bool hex_colors = false;
    PackedColor base_color = 0;
    std::uint8_t base_style = 0;
    bool keep_final_code_char = true;
};

inline constexpr std::size_t kHexDigitCount = 6;

// At `pos`, just past a code character: the rest of an RGB colour code, either "x" and six pairs of
// the code character and a hex digit, or "#" and six hex digits. On success `pos` moves past it.
template <class Unit>
std::optional<PackedColor> read_hex_color(std::span<const Unit> text, std::size_t& pos, const CodeMark<Unit>& mark) {
    if (pos >= text.size()) return std::nullopt;
    const auto marker = static_cast<char32_t>(text[pos]);
    const bool paired = marker == 'x' || marker == 'X';
    if (!paired && marker != '#') return std::nullopt;
    std::array<char, kHexDigitCount> digits{};
    std::size_t at = pos + 1;
    for (char& digit : digits) {
        if (paired) {
            if (!mark.at(text, at)) return std::nullopt;
            at += mark.size();
        }
        if (at == text.size() || static_cast<char32_t>(text[at]) >= 0x80 ||
            hex_digit_value(static_cast<char>(text[at])) < 0) {
            return std::nullopt;
        }
        digit = static_cast<char>(text[at++]);
    }
    pos = at;
    return pack(TextColor::from_hex(std::string_view(digits.data(), digits.size())));
}

// Writes text[first, last) as UTF-8 at `out` and returns the end of what was written. Code points
// go ASCII a block at a time while a whole block of the text is left, so that even a short run
// between codes takes one block step; `out` has room for the UTF-8 form of the whole rest.
template <class Unit>
char* put_run(std::span<const Unit> text, std::size_t first, std::size_t last, char* out) noexcept {
    if constexpr (std::is_same_v<Unit, char>) {
        if (last > first) std::memcpy(out, text.data() + first, last - first);
        return out + (last - first);
    } else {
        const Unit* u = text.data() + first;
        const Unit* const end = text.data() + last;
        const Unit* const limit = text.data() + text.size();
        while (u != end) {
            if (static_cast<std::size_t>(limit - u) >= kBlockUnits<Unit>) {
                const std::size_t ascii = std::min(put_ascii_block(out, u), static_cast<std::size_t>(end - u));
                out += ascii;
                u += ascii;
                if (ascii == kBlockUnits<Unit> || u == end) continue;
            }
            const Unit c = *u++;
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
            } else {
                out = utf8::put(out, c);
            }
        }
        return out;
    }
}

// Reads `text` by `rule` into `out`, which has room for its whole UTF-8 form: calls
// end_span(end, packed colour, packed flags) with the end in `out` of each span's text, and returns
// the end of what was written. A code always ends the span before it; no span is empty.
template <class Unit, class EndSpan>
char* read(std::span<const Unit> text, const Rule& rule, char* out, EndSpan end_span) {
    const CodeMark<Unit> mark(rule.code_char);
    // Players type "&" in ordinary words ("AT&T", "fish & chips"), so servers read another code
    // character as a code only before a code; "§" keeps the game's rule, which drops it and the
    // character after it whatever that character is.
    const bool unknown_codes_are_text = rule.code_char != kSectionSign;
    PackedColor color = rule.base_color;
    std::uint8_t style = rule.base_style;
    char* p = out;
    std::size_t run_start = 0;  // where the current run of plain text begins
    const auto flush = [&](std::size_t run_end) {
        if (run_end == run_start) return;
        p = put_run(text, run_start, run_end, p);
        end_span(p, color, style);
    };
    for_each_legacy_code(
        text,
        [&](const LegacyCode& c) -> std::size_t {
            if (!c.code) {  // the code character ends the text
                if (!rule.keep_final_code_char) {
                    flush(c.sign);
                    run_start = text.size();
                }
                return c.end;
            }
            if (rule.hex_colors) {
                std::size_t pos = c.at;
                if (const auto rgb = read_hex_color(text, pos, mark)) {
                    flush(c.sign);
                    color = *rgb;
                    style = 0;
                    run_start = pos;
                    return pos;
                }
            }
            const CodeAction action = action_of(*c.code);
            // The code character stays in the run, and the character after it is read afresh:
            // in "&&a" the first "&" is text and "&a" a code.
            if (unknown_codes_are_text && action.kind == CodeAction::None) return c.at;
            flush(c.sign);
            run_start = c.end;
            if (action.kind == CodeAction::Reset) {
                color = rule.base_color;
                style = rule.base_style;
            } else {
                apply_code(*c.code, color, style);
            }
            return c.end;
        },
        mark);
    flush(text.size());
    return p;
}

}  // namespace quarnel::legacy
