#include "core/text/color.hpp"

#include <cstring>

#include "core/base/utf8.hpp"

namespace quarnel {
namespace {

// Where a name of at least two bytes lies in kNameSlots: a hash of its length and last two bytes
// that no two names (the aliases included) share.
constexpr std::size_t name_slot(std::string_view text) noexcept {
    const auto last = static_cast<unsigned char>(text[text.size() - 1]);
    const auto before_last = static_cast<unsigned char>(text[text.size() - 2]);
    return (text.size() + last + 21 * before_last) & 31;
}

struct NameSlot {
    std::string_view name;  // empty for a slot no name takes
    NamedColor color = NamedColor::Black;
};

// Every name as written (in lower case), aliases too, each in its own slot: one comparison tells
// whether a text is exactly a name.
constexpr std::array<NameSlot, 32> kNameSlots = [] {
    std::array<NameSlot, 32> slots{};
    const auto place = [&](std::string_view name, NamedColor color) {
        NameSlot& slot = slots[name_slot(name)];
        if (!slot.name.empty()) throw "two names share a slot";
        slot = NameSlot{name, color};
    };
    for (std::size_t i = 0; i < kNamedColors.size(); ++i) place(kNamedColors[i].name, static_cast<NamedColor>(i));
    place("grey", NamedColor::Gray);
    place("dark_grey", NamedColor::DarkGray);
    return slots;
}();

// Whether two texts of the same `size`, from 2 to 16 bytes, are equal: two loads of each that
// overlap as needed, instead of a call.
bool same_short_bytes(const char* a, const char* b, std::size_t size) noexcept {
    const auto same = [&]<class Word>(Word) {
        Word first_a, first_b, last_a, last_b;
        std::memcpy(&first_a, a, sizeof(Word));
        std::memcpy(&first_b, b, sizeof(Word));
        std::memcpy(&last_a, a + size - sizeof(Word), sizeof(Word));
        std::memcpy(&last_b, b + size - sizeof(Word), sizeof(Word));
        return ((first_a ^ first_b) | (last_a ^ last_b)) == 0;
    };
    if (size >= 8) return same(std::uint64_t{});
    if (size >= 4) return same(std::uint32_t{});
    return same(std::uint16_t{});
}

// The value of each byte as a hex digit, or -1.
constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
    std::array<std::int8_t, 256> values{};
    for (std::size_t b = 0; b < values.size(); ++b) values[b] = static_cast<std::int8_t>(hex_digit_value(static_cast<char>(b)));
    return values;
}();

constexpr char32_t kKelvinSign = 0x212A;

// The longest name is 12 characters; a character that lower-cases to ASCII takes at most three
// bytes, so anything longer cannot name a colour.
constexpr std::size_t kLongestNameBytes = 12 * 3;

}  // namespace

std::optional<NamedColor> named_color_from_name(std::string_view text) {
    if (text.empty() || text.size() > kLongestNameBytes) return std::nullopt;
    // Names nearly always come as they are written; any other spelling is lowered first.
    if (text.size() >= 2) {
        const NameSlot& slot = kNameSlots[name_slot(text)];
        if (slot.name.size() == text.size() && same_short_bytes(slot.name.data(), text.data(), text.size())) {
            return slot.color;
        }
    }
    // Full Unicode lower-casing, reduced to what can matter: the names are ASCII, and the only
    // non-ASCII character whose full lower-case mapping is pure ASCII is the Kelvin sign (to "k").
    // Every other non-ASCII character lower-cases to something non-ASCII, which no name holds.
    std::array<char, kLongestNameBytes> buffer;  // no allocation: colours are read per component
    std::size_t length = 0;
    // Names are nearly always ASCII: those bytes are lowered as they are, without decoding.
    while (length < text.size() && static_cast<unsigned char>(text[length]) < 0x80) {
        const char c = text[length];
        buffer[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    for (std::size_t pos = length; pos < text.size();) {
        const char32_t c = utf8::decode(text, pos);
        if (c == kKelvinSign) {
            buffer[length++] = 'k';
        } else if (c < 0x80) {
            buffer[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        } else {
            return std::nullopt;
        }
    }
    const std::string_view lowered(buffer.data(), length);
    if (lowered == "grey") return NamedColor::Gray;
    if (lowered == "dark_grey") return NamedColor::DarkGray;
    for (int i = 0; i < kNamedColorCount; ++i) {
        const std::string_view name = kNamedColors[static_cast<std::size_t>(i)].name;
        // The length and the first byte tell most names apart before any comparison of bytes.
        if (name.size() == length && name.front() == lowered.front() && name == lowered) return static_cast<NamedColor>(i);
    }
    return std::nullopt;
}

Rgb TextColor::shadow_rgb() const noexcept {
    const Rgb v = rgb();
    return {static_cast<std::uint8_t>(v.r >> 2), static_cast<std::uint8_t>(v.g >> 2),
            static_cast<std::uint8_t>(v.b >> 2)};
}

std::string TextColor::to_hex() const {
    std::string out = "#";
    append_hex(out, rgb(), HexCase::Upper);
    return out;
}

std::optional<TextColor> TextColor::from_hex(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    // The six digits gathered without a branch; a byte that is none sets the sign of `any_bad`.
    std::uint32_t value = 0;
    int any_bad = 0;
    for (const char c : text) {
        const int digit = kHexDigitValues[static_cast<unsigned char>(c)];
        any_bad |= digit;
        value = value << 4 | static_cast<std::uint32_t>(digit & 0xF);
    }
    if (any_bad < 0) return std::nullopt;
    return TextColor::rgb_color({static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value)});
}

std::optional<TextColor> TextColor::parse(std::string_view text) {
    if (!text.empty() && text.front() == '#') return from_hex(text);
    if (const auto named_color = named_color_from_name(text)) return TextColor::named(*named_color);
    return std::nullopt;
}

}  // namespace quarnel
