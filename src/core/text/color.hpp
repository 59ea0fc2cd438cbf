#pragma once
// The sixteen named chat colours and the colour of a span.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/hex.hpp"

namespace quarnel {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Appends the six hex digits "RRGGBB" of `v`, without a '#'.
inline void append_hex(std::string& out, Rgb v, HexCase letters) {
    append_hex_byte(out, v.r, letters);
    append_hex_byte(out, v.g, letters);
    append_hex_byte(out, v.b, letters);
}

// Index order is fixed: it is the order of the legacy codes 0-9, a-f and of named_colors().
enum class NamedColor : std::uint8_t {
    Black = 0, DarkBlue, DarkGreen, DarkAqua, DarkRed, DarkPurple, Gold, Gray,
    DarkGray, Blue, Green, Aqua, Red, LightPurple, Yellow, White,
};

inline constexpr int kNamedColorCount = 16;

struct NamedColorInfo {
    char code;              // lower-case legacy code character
    std::string_view name;  // lower case, words joined by '_'
    Rgb rgb;
};

// The one table of named colours, indexed by the enumeration's value.
const NamedColorInfo& info(NamedColor c) noexcept;

inline std::string_view name(NamedColor c) noexcept { return info(c).name; }
inline char code(NamedColor c) noexcept { return info(c).code; }
inline Rgb rgb(NamedColor c) noexcept { return info(c).rgb; }

// The named colour whose name equals the text after full Unicode lower-casing; also accepts the
// aliases "grey" and "dark_grey".
std::optional<NamedColor> named_color_from_name(std::string_view text);

// A span's colour: a named colour (identity kept) or an arbitrary RGB value.
class TextColor {
public:
    static constexpr TextColor named(NamedColor c) noexcept { return TextColor(c); }
    static constexpr TextColor rgb_color(Rgb v) noexcept { return TextColor(v); }

    constexpr bool is_named() const noexcept { return is_named_; }
    // Only meaningful when is_named().
    constexpr NamedColor named_color() const noexcept { return named_; }

    // The table value of a named colour, the stored channels of an RGB colour.
    Rgb rgb() const noexcept { return is_named_ ? quarnel::rgb(named_) : rgb_; }
    // Each channel of rgb() divided by four, rounded down; always an RGB triple.
    Rgb shadow_rgb() const noexcept;
    // "#RRGGBB", upper-case digits.
    std::string to_hex() const;

    // Six hex digits with an optional leading '#'; always the RGB alternative.
    static std::optional<TextColor> from_hex(std::string_view text) noexcept;
    // "#..." goes to from_hex with no fallback; anything else is a colour name.
    static std::optional<TextColor> parse(std::string_view text);

    friend bool operator==(const TextColor& a, const TextColor& b) noexcept {
        if (a.is_named_ != b.is_named_) return false;
        return a.is_named_ ? a.named_ == b.named_ : a.rgb_ == b.rgb_;
    }

private:
    constexpr explicit TextColor(NamedColor c) noexcept : is_named_(true), named_(c) {}
    constexpr explicit TextColor(Rgb v) noexcept : is_named_(false), rgb_(v) {}

    bool is_named_ = false;
    NamedColor named_ = NamedColor::Black;
    Rgb rgb_{};
};

}  // namespace quarnel
