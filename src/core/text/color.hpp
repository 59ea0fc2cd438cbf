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

// The one table of named colours, indexed by the enumeration's value: their codes, names and
// channels are written here only.
inline constexpr std::array<NamedColorInfo, kNamedColorCount> kNamedColors{{
    {'0', "black", {0, 0, 0}},
    {'1', "dark_blue", {0, 0, 170}},
    {'2', "dark_green", {0, 170, 0}},
    {'3', "dark_aqua", {0, 170, 170}},
    {'4', "dark_red", {170, 0, 0}},
    {'5', "dark_purple", {170, 0, 170}},
    {'6', "gold", {255, 170, 0}},
    {'7', "gray", {170, 170, 170}},
    {'8', "dark_gray", {85, 85, 85}},
    {'9', "blue", {85, 85, 255}},
    {'a', "green", {85, 255, 85}},
    {'b', "aqua", {85, 255, 255}},
    {'c', "red", {255, 85, 85}},
    {'d', "light_purple", {255, 85, 255}},
    {'e', "yellow", {255, 255, 85}},
    {'f', "white", {255, 255, 255}},
}};

constexpr const NamedColorInfo& info(NamedColor c) noexcept { return kNamedColors[static_cast<std::size_t>(c)]; }

constexpr std::string_view name(NamedColor c) noexcept { return info(c).name; }
constexpr char code(NamedColor c) noexcept { return info(c).code; }
constexpr Rgb rgb(NamedColor c) noexcept { return info(c).rgb; }

// The named colour whose name equals the text after full Unicode lower-casing; also accepts the
// aliases "grey" and "dark_grey".
std::optional<NamedColor> named_color_from_name(std::string_view text);

// A span's colour: a named colour (identity kept) or an arbitrary RGB value, in four bytes: the
// kind in the high byte (1 named, 2 RGB), then the named colour's index or the three channels.
// The spans keep that packed form, 0 where there is no colour.
class TextColor {
public:
    using Packed = std::uint32_t;

    static constexpr TextColor named(NamedColor c) noexcept {
        return TextColor((Packed{1} << 24) | static_cast<Packed>(c));
    }
    static constexpr TextColor rgb_color(Rgb v) noexcept {
        return TextColor((Packed{2} << 24) | (Packed{v.r} << 16) | (Packed{v.g} << 8) | v.b);
    }
    // The colour of a packed form that is not 0.
    static constexpr TextColor from_packed(Packed packed) noexcept { return TextColor(packed); }

    constexpr Packed packed() const noexcept { return packed_; }
    constexpr bool is_named() const noexcept { return (packed_ >> 24) == 1; }
    // Only meaningful when is_named().
    constexpr NamedColor named_color() const noexcept { return static_cast<NamedColor>(packed_ & 0xFF); }

    // The table value of a named colour, the stored channels of an RGB colour.
    Rgb rgb() const noexcept {
        if (is_named()) return quarnel::rgb(named_color());
        return {static_cast<std::uint8_t>(packed_ >> 16), static_cast<std::uint8_t>(packed_ >> 8),
                static_cast<std::uint8_t>(packed_)};
    }
    // Each channel of rgb() divided by four, rounded down; always an RGB triple.
    Rgb shadow_rgb() const noexcept;
    // "#RRGGBB", upper-case digits.
    std::string to_hex() const;

    // Six hex digits with an optional leading '#'; always the RGB alternative.
    static std::optional<TextColor> from_hex(std::string_view text) noexcept;
    // "#..." goes to from_hex with no fallback; anything else is a colour name.
    static std::optional<TextColor> parse(std::string_view text);

    friend constexpr bool operator==(TextColor, TextColor) noexcept = default;

private:
    constexpr explicit TextColor(Packed packed) noexcept : packed_(packed) {}

    Packed packed_;
};

}  // namespace quarnel
