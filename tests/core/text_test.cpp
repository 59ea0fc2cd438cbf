/*
 * Pins how text with "§" codes becomes spans, how spans are written back as codes, and how colours
 * are looked up by code, name and hex. The first half compares UTF-8 input with literal
 * expectations. The second half runs the same reading, stripping and counting on code points in 1,
 * 2 and 4 byte units and takes the UTF-8 result as the expected value, so it is only as strong as
 * the literal tables above it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>
#include <vector>

#include "core/color.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "support/code_point_units.hpp"

namespace quarnel {
namespace {

const TextColor kGreen = TextColor::named(NamedColor::Green);
const TextColor kRed = TextColor::named(NamedColor::Red);
constexpr Style kPlain{};
constexpr Style kBold{.bold = true};

// The defaults, no colour and a plain style, are what the parser gives text that no code applies
// to, so span("a") is the expectation for uncoded text.
Span span(std::string text, std::optional<TextColor> color = std::nullopt, Style style = {}) {
    return Span{std::move(text), color, style};
}

using namespace std::string_literals;

// The input is a std::string, not a C string, so that a case can carry a NUL byte inside the text.
struct ParseCase {
    std::string input;
    std::vector<Span> spans;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its
// input, so it must stay in the namespace of ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class LegacyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LegacyParse, YieldsSpans) {
    EXPECT_EQ(Quarnel::parse(GetParam().input).spans(), GetParam().spans) << GetParam().input;
}

// A colour code clears the styles before it, so "§lBold§aGreen" ends in a green span that is not
// bold, while a style code keeps the colour. An unknown code vanishes but still splits the text:
// "a§zb" gives two equal-looking spans. In "§§a" the second sign is the first one's code
// character, which leaves a plain "a". A final lone "§" stays as text. In the "§x" case each digit
// is read as a colour of its own, so the last, 0, wins and "z" is black.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyParse,
    ::testing::Values(
        ParseCase{"", {}},
        ParseCase{"\u00A7a\u00A7lHi", {span("Hi", kGreen, kBold)}},
        ParseCase{"\u00A7lBold\u00A7aGreen", {span("Bold", std::nullopt, kBold), span("Green", kGreen)}},
        ParseCase{"\u00A7aA\u00A7lB", {span("A", kGreen), span("B", kGreen, kBold)}},
        ParseCase{"a\u00A7zb", {span("a"), span("b")}},
        ParseCase{"a\u00A7lb\u00A7lc", {span("a"), span("b", std::nullopt, kBold), span("c", std::nullopt, kBold)}},
        ParseCase{"\u00A7LX", {span("X", std::nullopt, kBold)}},
        ParseCase{"\u00A7CX", {span("X", kRed)}},
        ParseCase{"\u00A7l\u00A7RX", {span("X")}},
        ParseCase{"abc\u00A7", {span("abc\u00A7")}},
        ParseCase{"\u00A7", {span("\u00A7")}},
        ParseCase{"\u00A7\u00A7a", {span("a")}},
        ParseCase{"&aHi", {span("&aHi")}},
        ParseCase{"x\u00A7\u00E9y", {span("x"), span("y")}},
        ParseCase{"\u00A7x\u00A7f\u00A7f\u00A70\u00A70\u00A70\u00A70z", {span("z", TextColor::named(NamedColor::Black))}},
        ParseCase{"\u00A7k\u00A7l\u00A7m\u00A7n\u00A7oA",
                  {span("A", std::nullopt, Style{true, true, true, true, true})}},
        ParseCase{"\u00A7l\u00A7cA", {span("A", kRed)}},
        ParseCase{"a\0b\U0001F600"s, {span("a\0b\U0001F600"s)}}));

// Written codes only ever add, so the output need not read back as the same spans: bold "a"
// followed by plain "b" becomes "§lab", which parses as one bold "ab".
TEST(LegacyWrite, WritesCodesInFlagOrderAndNoReset) {
    Quarnel q({span("a", std::nullopt, kBold), span("b")});
    EXPECT_EQ(q.to_legacy(), "\u00A7lab");
    // A colour given by its channels gets no code, and the text is written bare.
    EXPECT_EQ(Quarnel({span("x", TextColor::rgb_color({1, 2, 3}))}).to_legacy(), "x");
    EXPECT_EQ(Quarnel({span("Hi", kGreen, Style{.bold = true, .italic = true})}).to_legacy(), "\u00A7a\u00A7l\u00A7oHi");
    // The order is fixed as l, o, n, m, k, whatever order the codes were read in.
    EXPECT_EQ(Quarnel({span("A", std::nullopt, Style{true, true, true, true, true})}).to_legacy(),
              "\u00A7l\u00A7o\u00A7n\u00A7m\u00A7kA");
    EXPECT_EQ(Quarnel::parse("\u00A7a\u00A7lHi").to_legacy(), "\u00A7a\u00A7lHi");
}

TEST(Quarnel, EmptyPlainConcat) {
    const Quarnel empty = Quarnel::parse("");
    EXPECT_TRUE(empty.is_empty());
    EXPECT_EQ(empty.plain_text(), "");
    EXPECT_EQ(empty.to_legacy(), "");
    const Quarnel x = Quarnel::parse("\u00A7ax");
    // Joining does not merge neighbours, even when colour and style are equal.
    EXPECT_EQ(x.concat(x).spans(), (std::vector<Span>{span("x", kGreen), span("x", kGreen)}));
    EXPECT_EQ(Quarnel::parse("\u00A7aHi \u00A7lthere").plain_text(), "Hi there");
}

// A new span inherits nothing: "a" does not take the red of "z", and "b" takes neither the green
// nor the bold set on "a".
TEST(SpanBuilder, KeepsEmptySpansAndStartsPlain) {
    SpanBuilder b = Quarnel::parse("\u00A7cz").span("a");
    b.bold();
    b.color(kGreen);
    b.then("b");
    // The builder is given up as an rvalue here, so b must not be used afterwards.
    EXPECT_EQ(std::move(b).build().spans(),
              (std::vector<Span>{span("z", kRed), span("a", kGreen, kBold), span("b")}));

    // Emptiness goes by the text and not by the number of spans: one span holding "" still counts
    // as empty.
    const Quarnel built = Quarnel().span("").build();
    EXPECT_EQ(built.spans().size(), 1u);
    EXPECT_TRUE(built.is_empty());
}

// The views point at string literals, which live for the whole run. The visible count is in
// characters, not bytes: "Hé" is 3 bytes but counts 2.
struct StripCase {
    std::string_view input;
    std::string_view stripped;
    std::size_t visible;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class Strip : public ::testing::TestWithParam<StripCase> {};

TEST_P(Strip, StripsAndCountsAlike) {
    EXPECT_EQ(strip_codes(GetParam().input), GetParam().stripped);
    EXPECT_EQ(count_visible_chars(GetParam().input), GetParam().visible);
}

// Unlike the parser, stripping drops a final lone "§": "abc§" gives "abc" and 3. The code
// character goes whole, even when it takes four bytes, as the emoji after "§" does. The NUL case
// passes its length because a view made from a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, Strip,
                         ::testing::Values(StripCase{"", "", 0}, StripCase{"\u00A7aHi", "Hi", 2},
                                           StripCase{"abc\u00A7", "abc", 3}, StripCase{"\u00A7\u00A7a", "a", 1},
                                           StripCase{"\u00A7aH\u00E9\u00A7", "H\u00E9", 2},
                                           StripCase{"\u00A7\u00E9x", "x", 1}, StripCase{"\u00A7", "", 0},
                                           StripCase{"\u00A7l\u00E9", "\u00E9", 1},
                                           StripCase{"\U0001F600\u00A7\U0001F600!", "\U0001F600!", 2},
                                           StripCase{std::string_view("a\0b", 3), std::string_view("a\0b", 3), 3},
                                           StripCase{"&aHi", "&aHi", 4}));

TEST(Colors, TableAndShadow) {
    EXPECT_EQ(name(NamedColor::DarkRed), "dark_red");
    EXPECT_EQ(code(NamedColor::LightPurple), 'd');
    EXPECT_EQ(TextColor::named(NamedColor::Gold).to_hex(), "#FFAA00");
    // Each shadow channel is a quarter of the colour's, rounded down: 255 gives 63, 7 gives 1 and
    // 3 gives 0.
    EXPECT_EQ(TextColor::named(NamedColor::White).shadow_rgb(), (Rgb{63, 63, 63}));
    EXPECT_EQ(TextColor::named(NamedColor::DarkBlue).shadow_rgb(), (Rgb{0, 0, 42}));
    EXPECT_EQ(TextColor::rgb_color({3, 7, 255}).shadow_rgb(), (Rgb{0, 1, 63}));
    EXPECT_EQ(TextColor::rgb_color({1, 2, 3}).to_hex(), "#010203");
}

TEST(Colors, FromCode) {
    EXPECT_EQ(named_color_from_code('F'), NamedColor::White);
    EXPECT_EQ(named_color_from_code('A'), NamedColor::Green);
    EXPECT_EQ(named_color_from_code('9'), NamedColor::Blue);
    // k and l are style codes and r is the reset, so they must not be taken for colours. The cast
    // makes a failure print the character's number.
    for (const char32_t c : {U'k', U'l', U'r', U'x', U'g', U'\u00E9', U'\0'}) {
        EXPECT_EQ(named_color_from_code(c), std::nullopt) << static_cast<int>(c);
    }
}

TEST(Colors, FromName) {
    EXPECT_EQ(named_color_from_name("GOLD"), NamedColor::Gold);
    EXPECT_EQ(named_color_from_name("Gold"), NamedColor::Gold);
    EXPECT_EQ(named_color_from_name("Grey"), NamedColor::Gray);
    EXPECT_EQ(named_color_from_name("DARK_GREY"), NamedColor::DarkGray);
    EXPECT_EQ(named_color_from_name("blac\u212A"), NamedColor::Black);  // Kelvin sign lower-cases to k
    // Apart from letter case the match is exact: spaces are not trimmed, the underscore is
    // required, and a longer word such as "reds" does not match by its prefix.
    for (const char* text : {"darkgray", "dark gray", " red", "", "\u0130", "red ", "reds"}) {
        EXPECT_EQ(named_color_from_name(text), std::nullopt) << text;
    }
}

TEST(Colors, HexAndParse) {
    EXPECT_EQ(TextColor::from_hex("#ff5555"), TextColor::rgb_color({255, 85, 85}));
    EXPECT_NE(TextColor::from_hex("#ff5555"), TextColor::named(NamedColor::Red));
    // from_hex takes the digits with or without "#", but parse needs the "#" to treat text as hex.
    EXPECT_EQ(TextColor::from_hex("ffaa00"), TextColor::rgb_color({255, 170, 0}));
    EXPECT_EQ(TextColor::parse("ffaa00"), std::nullopt);
    // Three "é" are six bytes, so a check of the byte length alone would let them through.
    // "##ffaa0" likewise has six characters left once one "#" is taken off.
    for (const char* text : {"#FFF", "#ffaa00ff", "##ffaa0", "#12345g", "\u00E9\u00E9\u00E9", "", "#", " ffaa00"}) {
        EXPECT_EQ(TextColor::from_hex(text), std::nullopt) << text;
    }
    EXPECT_EQ(TextColor::parse("#nothex"), std::nullopt);
    EXPECT_EQ(TextColor::parse("Red"), TextColor::named(NamedColor::Red));
    EXPECT_EQ(TextColor::parse("#F00"), std::nullopt);
    EXPECT_EQ(TextColor::parse("#AbCdEf"), TextColor::rgb_color({0xAB, 0xCD, 0xEF}));
}

}  // namespace
}  // namespace quarnel

// ---------------------------------------------------------------------------------------------
// Text in code points reads as its UTF-8 form does, in each width that holds it.

namespace quarnel::code_points {

using testing_support::narrowest_width;
using testing_support::Units;
using testing_support::utf8_of;

// strip_codes_into writes in the text's own width.
std::u32string stripped(const CodePoints& text) {
    // Stripping only removes units, so a buffer as large as the input is enough.
    std::vector<unsigned char> out(text.length * text.width);
    const StrippedCodePoints kept = strip_codes_into(text, out.data());
    std::u32string result(kept.length, U'\0');
    // Widening to 4 bytes lets results from different widths be compared directly.
    copy_code_points(out.data(), text.width, kept.length, result.data(), 4);
    return result;
}

// The loop has no step of its own because decode moves pos past the character it reads.
std::u32string decoded(std::string_view utf8_text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8_text.size();) out.push_back(utf8::decode(utf8_text, pos));
    return out;
}

class EveryWidth : public ::testing::TestWithParam<std::u32string> {};

TEST_P(EveryWidth, ReadsAsTheUtf8Form) {
    const std::u32string& text = GetParam();
    const std::string utf8_text = utf8_of(text);
    // Starts at the first width that can hold the text, since Units would cut off larger values:
    // "plain" runs at 1, 2 and 4, a text with U+65E5 at 2 and 4, and one with U+1F525 only at 4.
    for (unsigned width = narrowest_width(text); width <= 4; width *= 2) {
        SCOPED_TRACE("width " + std::to_string(width));
        const Units units(text, width);
        EXPECT_EQ(Quarnel::parse(units.view()).spans(), Quarnel::parse(utf8_text).spans());
        EXPECT_EQ(stripped(units.view()), decoded(strip_codes(utf8_text)));
        EXPECT_EQ(count_visible_chars(units.view()), count_visible_chars(utf8_text));
    }
}

// ORed values can exceed the largest one, as 0x61 | 0x62 is 0x63, so only the bit widths are
// compared, 7 for both. Removed characters must not count: "§日x" keeps only "x", which needs 7
// bits.
TEST_P(EveryWidth, KeptBitsGiveTheLargestCodePointKept) {
    const std::u32string& text = GetParam();
    const std::u32string kept = decoded(strip_codes(utf8_of(text)));
    char32_t largest = 0;
    for (const char32_t c : kept) largest = std::max(largest, c);
    for (unsigned width = narrowest_width(text); width <= 4; width *= 2) {
        SCOPED_TRACE("width " + std::to_string(width));
        const Units units(text, width);
        std::vector<unsigned char> out(text.size() * width);
        const StrippedCodePoints result = strip_codes_into(units.view(), out.data());
        EXPECT_EQ(result.length, kept.size());
        // The OR has the largest code point's highest bit and none above it.
        EXPECT_EQ(std::bit_width(result.kept_bits), std::bit_width(static_cast<std::uint32_t>(largest)));
    }
}

TEST_P(EveryWidth, ResultsCopiedNarrowerAreTheSame) {
    const Units units(GetParam(), 4);
    std::vector<std::uint32_t> wide(GetParam().size());
    const StrippedCodePoints kept = strip_codes_into(units.view(), wide.data());
    // The limits between widths are powers of two, so the OR fits a width exactly when the largest
    // kept character does.
    const unsigned width = narrowest_width_for(kept.kept_bits);
    std::vector<unsigned char> narrow(kept.length * width);
    copy_code_points(wide.data(), 4, kept.length, narrow.data(), width);
    // stripped() strips the narrow copy a second time, which changes nothing: no "§" survives the
    // first pass, so this call only widens the copy for comparison.
    EXPECT_EQ(stripped(CodePoints{narrow.data(), kept.length, width}), stripped(units.view()));
}

INSTANTIATE_TEST_SUITE_P(Texts, EveryWidth,
                         ::testing::Values(U"", U"\u00a7", U"plain", U"\u00a7cRed \u00a7lbold", U"ends with \u00a7",
                                           U"\u00a7\u00a7a", U"Caf\u00e9 \u00a7a\u00fcber", U"\u65e5\u00a7b\u8a9e\u00a7",
                                           U"\u00a7\u65e5x", U"a\u00a7\U0001f525b\U0001f525", U"\u00a7ka\u00a7Lb\u00a7Rc",
                                           U"x\u00a7\u00a7\u00a7"));

}  // namespace quarnel::code_points
