/*
 * Checks how spans of styled text come out as HTML and as ANSI terminal sequences. Both suites use
 * the same kind of record: a case holds spans and the exact string they must give, and the test
 * builds a Quarnel from the spans, hands its span range to to_html or to_ansi and compares the
 * whole output. HTML leaves unstyled text bare and wraps the rest, whereas ANSI starts each
 * written span from a reset, so its look does not depend on the span before it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/text/color.hpp"
#include "core/text/markup.hpp"
#include "core/text/text.hpp"

namespace quarnel {
namespace {

using namespace std::string_literals;

const TextColor kRed = TextColor::named(NamedColor::Red);      // #FF5555
const TextColor kGold = TextColor::named(NamedColor::Gold);    // #FFAA00
// The channels show two formatting rules at once: 0xAB must come out in lower case and 0x07 must
// keep its leading zero, giving #12ab07.
const TextColor kOdd = TextColor::rgb_color({0x12, 0xAB, 0x07});
constexpr Style kBold = StyleBit::Bold;
constexpr Style kItalic = StyleBit::Italic;
constexpr Style kUnderlined = StyleBit::Underlined;
constexpr Style kStruck = StyleBit::Strikethrough;
constexpr Style kUnderlinedStruck = StyleBit::Underlined | StyleBit::Strikethrough;
constexpr Style kObfuscated = StyleBit::Obfuscated;
constexpr Style kAll = Style::from_bits(Style::kAllBits);

Span span(std::string text, std::optional<TextColor> color = std::nullopt, Style style = {}) {
    return Span{std::move(text), color, style};
}

// GoogleTest builds the test names from the name field, so it must be unique within a suite and
// hold only letters, digits and underscores.
struct MarkupCase {
    const char* name;
    std::vector<Span> spans;
    std::string expected;
};

void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<MarkupCase>& info) { return info.param.name; }

class Html : public ::testing::TestWithParam<MarkupCase> {};

// The temporary Quarnel lives until the end of the full expression, so the span range taken from
// it is still valid while to_html reads it.
TEST_P(Html, WritesSpans) { EXPECT_EQ(to_html(Quarnel(GetParam().spans).spans()), GetParam().expected); }

// Underline and strikethrough share one text-decoration, because a second declaration of the
// property would override the first. Escaping applies inside a styled span too, and an empty span
// leaves no tag behind, whatever its style.
INSTANTIATE_TEST_SUITE_P(
    Cases, Html,
    ::testing::Values(
        MarkupCase{"NoSpans", {}, ""},
        MarkupCase{"PlainIsBareText", {span("Hi")}, "Hi"},
        MarkupCase{"EscapesFiveCharacters", {span("a&b<c>d\"e'f")}, "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
        MarkupCase{"LineFeedIsBr", {span("a\nb\n")}, "a<br>b<br>"},
        MarkupCase{"KeepsOtherTextAsIs", {span("\u00E9\u00A7\r\t\U0001F600")}, "\u00E9\u00A7\r\t\U0001F600"},
        MarkupCase{"NamedColourByTableValue", {span("Hi", kRed)}, "<span style=\"color:#ff5555\">Hi</span>"},
        MarkupCase{"RgbColourLowerCaseWithZeros", {span("x", kOdd)}, "<span style=\"color:#12ab07\">x</span>"},
        MarkupCase{"Bold", {span("x", std::nullopt, kBold)}, "<span style=\"font-weight:bold\">x</span>"},
        MarkupCase{"Italic", {span("x", std::nullopt, kItalic)}, "<span style=\"font-style:italic\">x</span>"},
        MarkupCase{"Underlined", {span("x", std::nullopt, kUnderlined)},
                   "<span style=\"text-decoration:underline\">x</span>"},
        MarkupCase{"Strikethrough", {span("x", std::nullopt, kStruck)},
                   "<span style=\"text-decoration:line-through\">x</span>"},
        MarkupCase{"UnderlinedAndStruckShareOneDecoration", {span("x", std::nullopt, kUnderlinedStruck)},
                   "<span style=\"text-decoration:underline line-through\">x</span>"},
        MarkupCase{"ObfuscatedIsClassOnly", {span("x", std::nullopt, kObfuscated)},
                   "<span class=\"obfuscated\">x</span>"},
        MarkupCase{"EverythingInFixedOrder", {span("x", kGold, kAll)},
                   "<span class=\"obfuscated\" style=\"color:#ffaa00;font-weight:bold;font-style:italic;"
                   "text-decoration:underline line-through\">x</span>"},
        MarkupCase{"EscapesInsideStyledSpan", {span("<b>\n'", kRed)},
                   "<span style=\"color:#ff5555\">&lt;b&gt;<br>&#39;</span>"},
        MarkupCase{"SpansInOrderEmptyOnesSkipped",
                   {span("A", kRed), span("", kGold, kBold), span(" & "), span("B", std::nullopt, kItalic)},
                   "<span style=\"color:#ff5555\">A</span> &amp; <span style=\"font-style:italic\">B</span>"}),
    case_name);

class Ansi : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Ansi, WritesSpans) { EXPECT_EQ(to_ansi(Quarnel(GetParam().spans).spans()), GetParam().expected); }

// Only the control characters themselves are dropped: of ESC followed by [31m, the text [31m
// stays. U+0080 to U+009F are two bytes in UTF-8, C2 and then 80 to 9F, so the lead byte alone
// does not decide: U+00A0 is C2 A0 and stays, as does a C2 with nothing after it. A span left
// without text writes neither its colour nor a reset, and the closing reset comes only if
// something was written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ansi,
    ::testing::Values(
        MarkupCase{"NoSpans", {}, ""},
        MarkupCase{"OnlyEmptySpans", {span(""), span("", kRed, kBold)}, ""},
        MarkupCase{"PlainStartsFromResetAndEndsWithReset", {span("Hi")}, "\x1b[0mHi\x1b[0m"},
        MarkupCase{"NamedColourByTableValue", {span("Hi", kRed)}, "\x1b[0;38;2;255;85;85mHi\x1b[0m"},
        MarkupCase{"RgbColourInDecimal", {span("x", TextColor::rgb_color({0, 7, 200}))},
                   "\x1b[0;38;2;0;7;200mx\x1b[0m"},
        MarkupCase{"Bold", {span("x", std::nullopt, kBold)}, "\x1b[0;1mx\x1b[0m"},
        MarkupCase{"Italic", {span("x", std::nullopt, kItalic)}, "\x1b[0;3mx\x1b[0m"},
        MarkupCase{"Underlined", {span("x", std::nullopt, kUnderlined)}, "\x1b[0;4mx\x1b[0m"},
        MarkupCase{"Strikethrough", {span("x", std::nullopt, kStruck)}, "\x1b[0;9mx\x1b[0m"},
        MarkupCase{"ObfuscatedBlinks", {span("x", std::nullopt, kObfuscated)}, "\x1b[0;5mx\x1b[0m"},
        MarkupCase{"EverythingInFixedOrder", {span("x", kGold, kAll)}, "\x1b[0;38;2;255;170;0;1;3;4;9;5mx\x1b[0m"},
        MarkupCase{"EachSpanResetsSoNothingLeaks",
                   {span("A", kRed, kBold), span("B"), span("", kGold), span("C", std::nullopt, kItalic)},
                   "\x1b[0;38;2;255;85;85;1mA\x1b[0mB\x1b[0;3mC\x1b[0m"},
        MarkupCase{"DropsControlsButLineFeedAndTab", {span("a\x1b[31mb\x07\x7f\u0085\u009bc\n\td\0e"s)},
                   "\x1b[0ma[31mbc\n\tde\x1b[0m"},
        MarkupCase{"KeepsNonControlNeighboursOfC1", {span("\u00A0\u00A7\u0080x")}, "\x1b[0m\u00A0\u00A7x\x1b[0m"},
        MarkupCase{"SpanOfOnlyControlsWritesNothing", {span("\x1b\x1b", kRed), span("x")}, "\x1b[0mx\x1b[0m"},
        MarkupCase{"AllControlsGiveEmpty", {span("\x1b", kRed, kBold)}, ""},
        MarkupCase{"LoneLeadByteAtEndKept", {span("a\xC2")}, "\x1b[0ma\xC2\x1b[0m"}),
    case_name);

}  // namespace
}  // namespace quarnel
