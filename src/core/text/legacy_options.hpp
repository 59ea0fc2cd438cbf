#pragma once
// Legacy codes as plugins and the game use them, beyond the basic reader and writer: another
// character that introduces codes ("&" in plugin configurations), hexadecimal colour codes, codes
// applied over a starting style as the game applies them when it draws, and a writer whose output
// reads back to the same colour and flags for every character.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/color.hpp"
#include "core/text/text.hpp"

namespace quarnel {

struct LegacyOptions {
    // The one character that introduces a code; every other character ("§" too, when this is not
    // "§") is text. "§" and the character after it are a code whatever that character is (an
    // unknown code is dropped). Any other code character introduces a code only before a colour
    // (0-9, a-f), formatting (k-o) or reset (r) code, in either case, or a complete RGB colour
    // code; before anything else it stays text and the character after it is read as usual, so
    // "AT&T" is text and "&&a" is "&" then the code "&a" ("R&D" holds the code "&D").
    char32_t code_char = U'\u00A7';
    // Also read RGB colour codes, which clear the flags as every colour code does: "x" followed by
    // six pairs of the code character and a hex digit (C x C r C r C g C g C b C b), or "#" and six
    // hex digits (C # r r g g b b), either case. An incomplete sequence reads as the codes and text
    // it is made of: its "C x" or "C #" is dropped with "§" and stays text with another character.
    bool hex_colors = false;
    // Where the text starts, and what a reset code returns to.
    std::optional<TextColor> base_color;
    Style base_style;
    // A code character that ends the text: kept as text (as the legacy reader keeps it) or
    // dropped (as the game drops it when drawing).
    bool keep_final_code_char = true;
};

// Appends the spans of `text` read with `options`. A code always ends the span before it; no
// empty span is appended. Quarnel::parse is this reader with the default options.
void read_legacy(std::string_view text, const LegacyOptions& options, SpanStore& spans);

// Appends the spans of a component text read as the game draws it: the text starts in the
// component's colour and style, a colour code sets the colour and clears all five flags, a
// formatting code sets its flag, a reset returns to the component's colour and style, and unknown
// codes and a final lone "§" are dropped, so no code is left in the spans.
void push_text_as_drawn(std::string_view text, std::optional<TextColor> color, Style style, SpanStore& spans);

// The named colour nearest to an RGB value by squared distance in RGB; the lower index on a tie.
NamedColor nearest_named_color(Rgb value) noexcept;

// The spans as legacy codes that lose nothing a legacy text can hold: a reset ("§r") wherever a
// flag or the colour must be switched off, the colour code before the flags, spans with empty text
// left out. RGB colours are written as "§x" and six "§" hex digit pairs with `hex_colors`, else as
// the nearest named colour. Read back by read_legacy with hex_colors, every character keeps its
// colour and flags, unless a span's text itself holds a "§".
std::string to_legacy_exact(SpanRange spans, bool hex_colors);

}  // namespace quarnel
