#pragma once
// The one walk over legacy codes: "§" (or the code character a reader is given) and the
// character after it, whatever that character is, in UTF-8 or in a str's code points. Every
// reader of codes finds them through it, each with its own rule for what a code does, and it
// finds each code character a block at a time.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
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

// One code, in units of the text walked: the code character at `sign`, the character after it
// from `at` to `end`. A code character that ends the text has no character after it (`code` is
// empty and `at` and `end` are the text's size).
struct LegacyCode {
    std::size_t sign;
    std::size_t at;
    std::size_t end;
    std::optional<char32_t> code;
};

// The code character as the walk looks for it: its UTF-8 bytes in UTF-8 text (char units), the
// code point itself in code points (one-, two- or four-byte units).
template <class Unit>
class CodeMark {
public:
    explicit CodeMark(char32_t code_char) noexcept : value_(code_char) {
        if constexpr (std::is_same_v<Unit, char>) size_ = static_cast<std::size_t>(utf8::put(bytes_, code_char) - bytes_);
    }
    char32_t value() const noexcept { return value_; }
    // Its length in units.
    std::size_t size() const noexcept {
        if constexpr (std::is_same_v<Unit, char>) {
            return size_;
        } else {
            return 1;
        }
    }
    // Whether it starts text[at].
    bool at(std::span<const Unit> text, std::size_t at) const noexcept {
        if constexpr (std::is_same_v<Unit, char>) {
            return text.size() - at >= size_ && std::equal(bytes_, bytes_ + size_, text.data() + at);
        } else {
            return at < text.size() && text[at] == value_;
        }
    }
    // The first at or after `from`, text.size() when there is none.
    std::size_t find(std::span<const Unit> text, std::size_t from) const noexcept {
        if constexpr (std::is_same_v<Unit, char>) {
            const std::size_t found =
                scan::find(std::string_view(text.data(), text.size()), std::string_view(bytes_, size_), from);
            return found == std::string_view::npos ? text.size() : found;
        } else if (value_ == kSectionSign) {
            return scan::find_sign(text, from);
        } else {
            const auto begin = text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size()));
            return static_cast<std::size_t>(std::find(begin, text.end(), value_) - text.begin());
        }
    }

private:
    char32_t value_;
    char bytes_[4] = {};
    std::size_t size_ = 0;
};

// Calls on_code(const LegacyCode&) for each code, in order. The text between codes is not
// decoded: in UTF-8 the bytes of one character never occur inside another. on_code may return
// where the walk goes on, past more than the code (an RGB colour code reads further) or back at
// its character (a reader for which it is no code); returning nothing goes on at the code's end.
template <class Unit, class OnCode>
void for_each_legacy_code(std::span<const Unit> text, OnCode on_code, const CodeMark<Unit>& mark) {
    for (std::size_t sign = mark.find(text, 0); sign != text.size();) {
        const std::size_t at = sign + mark.size();
        std::size_t end = at;
        std::optional<char32_t> code;
        if (at < text.size()) {
            if constexpr (std::is_same_v<Unit, char>) {
                code = utf8::decode(std::string_view(text.data(), text.size()), end);
            } else {
                code = text[end++];
            }
        }
        const LegacyCode found{sign, at, end, code};
        if constexpr (std::is_void_v<decltype(on_code(found))>) {
            on_code(found);
        } else {
            end = on_code(found);
        }
        sign = mark.find(text, end);
    }
}

// The same over UTF-8, the code character "§".
template <class OnCode>
void for_each_legacy_code(std::string_view text, OnCode on_code) {
    for_each_legacy_code(std::span<const char>(text.data(), text.size()), on_code, CodeMark<char>(kSectionSign));
}

}  // namespace quarnel
