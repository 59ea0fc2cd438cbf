#pragma once
// Spans written as HTML for web pages and as ANSI escape sequences for terminals. Both are pure
// functions of the spans; spans with empty text write nothing, and no input makes them fail.

#include <string>

#include "core/text/text.hpp"

namespace quarnel {

// One fragment per span with non-empty text, in order. A span without colour or flags is its
// escaped text alone; any other span is
//   <span class="obfuscated" style="color:#rrggbb;font-weight:bold;font-style:italic;
//         text-decoration:underline line-through">escaped text</span>
// where the class is present only for obfuscated text, the style attribute only when one of the
// declarations is, and each declaration only when its colour or flag is set (lower-case hex, the
// table value for a named colour; "underline" and "line-through" share one text-decoration).
// Escaping turns & < > " ' into &amp; &lt; &gt; &quot; &#39;, and every line feed becomes <br>.
// The result is UTF-8, owned by the caller; no spans give "".
std::string to_html(SpanRange spans);

// One fragment per span with non-empty text, in order: a Select Graphic Rendition sequence that
// starts from a reset, ESC "[0", then ";38;2;R;G;B" for a colour (decimal channels, the table
// value for a named colour), ";1" bold, ";3" italic, ";4" underlined, ";9" strikethrough and
// ";5" (slow blink, the terminal's one animation, standing in for the game's animated glyphs)
// obfuscated, each when set, then "m", then the text. Control characters other than line feed
// and tab (U+0000-U+001F, U+007F-U+009F) are dropped so that text cannot carry escape sequences of
// its own; a span left with no text writes nothing. Unless nothing was written, the result ends
// with the reset ESC "[0m". UTF-8, owned by the caller.
std::string to_ansi(SpanRange spans);

}  // namespace quarnel
