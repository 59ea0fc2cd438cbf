#pragma once
// The one walk over legacy codes: "§" (or the code character a reader is given) and the
// character after it, whatever that character is. The readers find codes
// through it, and it finds each "§" a block at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/code_scan.hpp"
#include "core/base/utf8.hpp"

namespace quarnel {

inline constexpr char32_t kSectionSign = 0xA7;
inline constexpr std::string_view kSectionSignUtf8 = "\u00A7";

// Writes one code: "§" and the code character.
inline void append_legacy_code(std::string& out, char code) {
    out += kSectionSignUtf8;
    out.push_back(code);
}

// One code: the "§" at byte `sign`, and the code character, which ends at byte `end`. A "§" that
// ends the text has no code character (`code` is empty and `end` is the text's size).
struct LegacyCode {
    std::size_t sign;
    std::size_t end;
    std::optional<char32_t> code;
};

// Calls on_code(const LegacyCode&) for each code, in order. The text between codes is not
// decoded: in UTF-8 the bytes of one character never occur inside another. `code_char` is the
// UTF-8 of the character that introduces codes ("§" unless a reader is told otherwise). on_code
// may return the byte offset where the walk goes on, past more than the code character (an RGB
// colour code reads further); returning nothing goes on at the code's end.
template <class OnCode>
void for_each_legacy_code(std::string_view text, OnCode on_code, std::string_view code_char = kSectionSignUtf8) {
    for (std::size_t sign = scan::find(text, code_char, 0); sign != std::string_view::npos;) {
        std::size_t end = sign + code_char.size();
        std::optional<char32_t> code;
        if (end < text.size()) code = utf8::decode(text, end);
        const LegacyCode found{sign, end, code};
        if constexpr (std::is_void_v<decltype(on_code(found))>) {
            on_code(found);
        } else {
            end = on_code(found);
        }
        sign = scan::find(text, code_char, end);
    }
}

}  // namespace quarnel
