#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/text/color.hpp"
#include "core/text/legacy_options.hpp"
#include "support/spans.hpp"

namespace quarnel {
namespace {

using namespace test;

const TextColor kWhite = TextColor::named(NamedColor::White);

std::vector<Span> read(std::string_view text, const LegacyOptions& options) {
    SpanStore spans;
    read_legacy(text, options, spans);
    return to_vector(spans.spans());
}

LegacyOptions with_code_char(char32_t code_char, bool hex_colors = false) {
    LegacyOptions options;
    options.code_char = code_char;
    options.hex_colors = hex_colors;
    return options;
}

struct LegacyCase {
    std::string input;
    LegacyOptions options;
    std::vector<Span> spans;
};
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class LegacyWithOptions : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyWithOptions, YieldsSpans) { EXPECT_EQ(read(GetParam().input, GetParam().options), GetParam().spans); }

INSTANTIATE_TEST_SUITE_P(
    CodeCharacter, LegacyWithOptions,
    ::testing::Values(
        LegacyCase{"&aHi &lyou", with_code_char('&'), {span("Hi ", kGreen), span("you", kGreen, kBold)}},
        LegacyCase{"&AHi", with_code_char('&'), {span("Hi", kGreen)}},
        // The section sign is text once another character introduces codes.
        LegacyCase{"\u00A7a&cx", with_code_char('&'), {span("\u00A7a"), span("x", kRed)}},
        LegacyCase{"a&&cb", with_code_char('&'), {span("a&"), span("b", kRed)}},
        LegacyCase{"x&", with_code_char('&'), {span("x&")}},
        LegacyCase{"x\u00E9ly", with_code_char(U'\u00E9'), {span("x"), span("y", std::nullopt, kBold)}},
        LegacyCase{"\U0001F600cR", with_code_char(U'\U0001F600'), {span("R", kRed)}}));

INSTANTIATE_TEST_SUITE_P(
    HexColors, LegacyWithOptions,
    ::testing::Values(
        LegacyCase{"\u00A7x\u00A7f\u00A7f\u00A7a\u00A7a\u00A70\u00A70Gold", with_code_char(U'\u00A7', true),
                   {span("Gold", rgb(255, 170, 0))}},
        LegacyCase{"&X&F&f&A&a&0&0G", with_code_char('&', true), {span("G", rgb(255, 170, 0))}},
        LegacyCase{"&#FFaa00G", with_code_char('&', true), {span("G", rgb(255, 170, 0))}},
        // An RGB colour code clears the flags like any colour code, and ends the span before it.
        LegacyCase{"&lA&#00ff00B&lC", with_code_char('&', true),
                   {span("A", std::nullopt, kBold), span("B", rgb(0, 255, 0)), span("C", rgb(0, 255, 0), kBold)}},
        // Broken sequences read as what they are made of: the "&x" or "&#" that starts them is
        // text, and the pairs after it are ordinary codes.
        LegacyCase{"&x&f&f&0&0&0G", with_code_char('&', true), {span("&x"), span("G", kBlack)}},
        LegacyCase{"&x&f&f&0&0&0&zG", with_code_char('&', true), {span("&x"), span("&zG", kBlack)}},
        LegacyCase{"&x&f&f", with_code_char('&', true), {span("&x")}},
        LegacyCase{"&xff0000G", with_code_char('&', true), {span("&xff0000G")}},
        LegacyCase{"&#ff00G", with_code_char('&', true), {span("&#ff00G")}},
        LegacyCase{"&#ff88", with_code_char('&', true), {span("&#ff88")}},
        LegacyCase{"&#", with_code_char('&', true), {span("&#")}},
        LegacyCase{"&x&f&f&0&0&0&", with_code_char('&', true), {span("&x"), span("&", kBlack)}},
        // With "§" the unknown "§x" or "§#" is dropped, as the game drops it.
        LegacyCase{"\u00A7x\u00A7a\u00A7aG", with_code_char(U'\u00A7', true), {span("G", kGreen)}},
        LegacyCase{"\u00A7#ff88G", with_code_char(U'\u00A7', true), {span("ff88G")}},
        // Without hex_colors both forms are ordinary text and codes.
        LegacyCase{"&#ff0000G&x&a&a&a&a&a&aH", with_code_char('&'), {span("&#ff0000G&x"), span("H", kGreen)}}));

// A code character other than "§" is text unless a code follows it: players type "&" in words.
INSTANTIATE_TEST_SUITE_P(
    CodeCharacterAsText, LegacyWithOptions,
    ::testing::Values(
        LegacyCase{"AT&T", with_code_char('&'), {span("AT&T")}},
        // "&D" is light purple's code, in a word or not.
        LegacyCase{"R&D team", with_code_char('&'), {span("R"), span(" team", TextColor::named(NamedColor::LightPurple))}},
        LegacyCase{"fish & chips", with_code_char('&', true), {span("fish & chips")}},
        // The characters just outside each range of codes.
        LegacyCase{"&/&:&@&G&`&g&j&p&q&s&\u00E9", with_code_char('&'), {span("&/&:&@&G&`&g&j&p&q&s&\u00E9")}},
        // The first and last code of each range, in either case.
        LegacyCase{"&0A&9B&aC&FD&kE&OF&rG", with_code_char('&'),
                   {span("A", kBlack), span("B", TextColor::named(NamedColor::Blue)), span("C", kGreen),
                    span("D", kWhite), span("E", kWhite, Style(StyleBit::Obfuscated)),
                    span("F", kWhite, (StyleBit::Italic | StyleBit::Obfuscated)), span("G")}},
        // "§" keeps dropping an unknown code.
        LegacyCase{"R\u00A7Q team", LegacyOptions{}, {span("R"), span(" team")}}));

struct DrawnCase {
    std::string text;
    std::optional<TextColor> color;
    Style style;
    std::vector<Span> spans;
};
void PrintTo(const DrawnCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextAsDrawn : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(TextAsDrawn, AppliesCodesOverTheComponentsStyle) {
    SpanStore spans;
    push_text_as_drawn(GetParam().text, GetParam().color, GetParam().style, spans);
    EXPECT_EQ(spans.spans(), GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextAsDrawn,
    ::testing::Values(
        DrawnCase{"\u00A7oarmor stand\u00A7r", std::nullopt, {}, {span("armor stand", std::nullopt, kItalic)}},
        DrawnCase{"\u00A7lA", kGold, kItalic, {span("A", kGold, kBoldItalic)}},
        // A colour code clears every flag, inherited ones too.
        DrawnCase{"A\u00A7cB", kGold, kBold, {span("A", kGold, kBold), span("B", kRed)}},
        // A reset returns to the component's own colour and style.
        DrawnCase{"\u00A7c\u00A7oA\u00A7rB", kGold, kBold,
                  {span("A", kRed, kItalic), span("B", kGold, kBold)}},
        DrawnCase{"A\u00A7zB\u00A7", std::nullopt, {}, {span("A"), span("B")}},
        DrawnCase{"\u00A7", kGold, {}, {}},
        DrawnCase{"", kGold, {}, {}},
        DrawnCase{"plain", kGold, kBold, {span("plain", kGold, kBold)}}));

TEST(NearestNamedColor, PicksTheClosestTableValue) {
    EXPECT_EQ(nearest_named_color({255, 85, 85}), NamedColor::Red);
    EXPECT_EQ(nearest_named_color({250, 160, 10}), NamedColor::Gold);
    EXPECT_EQ(nearest_named_color({0, 0, 0}), NamedColor::Black);
    EXPECT_EQ(nearest_named_color({128, 128, 128}), NamedColor::Gray);  // 42 from gray in each channel, 43 from dark gray
    EXPECT_EQ(nearest_named_color({0, 10, 255}), NamedColor::DarkBlue);
}

// Values exactly as far from two named colours, and farther from every other: the lower index
// wins, low and high in the table alike.
TEST(NearestNamedColor, ATieGoesToTheLowerIndex) {
    struct Tie {
        Rgb value;
        NamedColor lower, higher;
    };
    for (const Tie& tie : {Tie{{0, 0, 85}, NamedColor::Black, NamedColor::DarkBlue},
                           Tie{{85, 170, 170}, NamedColor::DarkAqua, NamedColor::Gray},
                           Tie{{85, 85, 170}, NamedColor::DarkGray, NamedColor::Blue},
                           Tie{{170, 255, 255}, NamedColor::Aqua, NamedColor::White},
                           Tie{{255, 255, 170}, NamedColor::Yellow, NamedColor::White}}) {
        SCOPED_TRACE(name(tie.higher));
        EXPECT_EQ(nearest_named_color(tie.value), tie.lower);
    }
}

struct ExactCase {
    std::vector<Span> spans;
    bool hex_colors;
    std::string legacy;
};
void PrintTo(const ExactCase& c, std::ostream* os) { *os << '"' << c.legacy << '"'; }

class LegacyWriteExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(LegacyWriteExact, WritesResetsAndColours) {
    EXPECT_EQ(to_legacy_exact(Quarnel(GetParam().spans).spans(), GetParam().hex_colors), GetParam().legacy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyWriteExact,
    ::testing::Values(
        ExactCase{{}, true, ""},
        ExactCase{{span("a", std::nullopt, kBold), span("b")}, true, "\u00A7la\u00A7rb"},
        ExactCase{{span("a", kRed), span("b")}, true, "\u00A7ca\u00A7rb"},
        ExactCase{{span("a", kRed, kBold), span("b", kRed)}, true, "\u00A7c\u00A7la\u00A7r\u00A7cb"},
        // Adding a flag, or changing the colour while keeping the flags, needs no reset.
        ExactCase{{span("a", kRed), span("b", kRed, kBold)}, true, "\u00A7ca\u00A7lb"},
        ExactCase{{span("a", kRed, kBold), span("b", kGreen, kBold)}, true, "\u00A7c\u00A7la\u00A7a\u00A7lb"},
        ExactCase{{span("a", kRed), span("b", kRed)}, true, "\u00A7cab"},
        ExactCase{{span("a", kRed), span(""), span("b", kRed)}, true, "\u00A7cab"},
        ExactCase{{span("x", rgb(0, 10, 255), kItalic)}, true,
                  "\u00A7x\u00A70\u00A70\u00A70\u00A7a\u00A7f\u00A7f\u00A7ox"},
        ExactCase{{span("x", rgb(0, 10, 255), kItalic)}, false, "\u00A71\u00A7ox"},
        // A named colour and the same value as RGB are different colours.
        ExactCase{{span("a", kRed), span("b", rgb(255, 85, 85))}, true,
                  "\u00A7ca\u00A7x\u00A7f\u00A7f\u00A75\u00A75\u00A75\u00A75b"},
        ExactCase{{span("a", kRed), span("b", rgb(255, 85, 85))}, false, "\u00A7cab"}));

}  // namespace
}  // namespace quarnel
