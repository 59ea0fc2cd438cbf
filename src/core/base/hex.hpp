#pragma once
// Hexadecimal digits, read and written: colours ("#RRGGBB") and JSON's "\uXXXX" escapes share them.

#include <cstdint>
#include <string>

namespace quarnel {

// The value of one hexadecimal digit (either case), or -1.
constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class HexCase { Upper, Lower };

// Appends the two digits of a byte, high digit first.
inline void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
}

}  // namespace quarnel
