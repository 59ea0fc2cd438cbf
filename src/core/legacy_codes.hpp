#pragma once
// The one walk over legacy codes: "§" and the character after it, whatever that character is.
// The reader, the stripper, the counter and the measurer all find codes through it.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utf8.hpp"

namespace quarnel {

inline constexpr char32_t kSectionSign = 0xA7;
inline constexpr std::string_view kSectionSignUtf8 = "\u00A7";

// One code: the "§" at byte `sign`, and the code character, which ends at byte `end`. A "§" that
// ends the text has no code character (`code` is empty and `end` is the text's size).
struct LegacyCode {
    std::size_t sign;
    std::size_t end;
    std::optional<char32_t> code;
};

// Calls on_code(const LegacyCode&) for each code, in order. The text between codes is not
// decoded: in UTF-8 the two bytes of "§" never occur inside another character.
template <class OnCode>
void for_each_legacy_code(std::string_view text, OnCode on_code) {
    for (std::size_t sign = text.find(kSectionSignUtf8); sign != std::string_view::npos;) {
        std::size_t end = sign + kSectionSignUtf8.size();
        std::optional<char32_t> code;
        if (end < text.size()) code = utf8::decode(text, end);
        on_code(LegacyCode{sign, end, code});
        sign = text.find(kSectionSignUtf8, end);
    }
}

// Calls on_run(std::string_view) for each run of text that is not part of a code, in order; a
// final lone "§" is dropped with the codes.
template <class OnRun>
void for_each_uncoded_run(std::string_view text, OnRun on_run) {
    std::size_t run_start = 0;
    for_each_legacy_code(text, [&](const LegacyCode& c) {
        if (c.sign > run_start) on_run(text.substr(run_start, c.sign - run_start));
        run_start = c.end;
    });
    if (run_start < text.size()) on_run(text.substr(run_start));
}

}  // namespace quarnel
