#pragma once
// Test support: a text held as code points of one width, as the binding layer hands text over.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/code_points.hpp"
#include "core/base/utf8.hpp"

namespace quarnel::testing_support {

// The text's scalar values in `width`-byte units, which must hold every one of them.
class Units {
public:
    Units(const std::u32string& text, unsigned width) : width_(width) {
        for (const char32_t c : text) {
            narrow_.push_back(static_cast<std::uint8_t>(c));
            middle_.push_back(static_cast<std::uint16_t>(c));
            wide_.push_back(c);
        }
    }
    CodePoints view() const {
        const void* data = width_ == 1 ? static_cast<const void*>(narrow_.data())
                           : width_ == 2 ? static_cast<const void*>(middle_.data())
                                         : static_cast<const void*>(wide_.data());
        return CodePoints{data, wide_.size(), width_};
    }

private:
    unsigned width_;
    std::vector<std::uint8_t> narrow_;
    std::vector<std::uint16_t> middle_;
    std::vector<std::uint32_t> wide_;
};

inline std::string utf8_of(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) utf8::append(out, c);
    return out;
}

// 1, 2 or 4: the fewest bytes per code point that hold every character of `text`.
inline unsigned narrowest_width(const std::u32string& text) {
    char32_t largest = 0;
    for (const char32_t c : text) largest = std::max(largest, c);
    return largest < 0x100 ? 1 : largest < 0x10000 ? 2 : 4;
}

}  // namespace quarnel::testing_support
