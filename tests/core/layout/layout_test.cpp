/*
 * Checks text layout stage by stage: spans are cut into tokens, tokens are broken into lines, and
 * lines are placed as glyphs with positions, shadows and effects. Most tests parse a string with
 * section-sign codes and measure it with fake metrics whose advances are small round numbers, so
 * the expected positions can be worked out by hand and compared exactly. Small helpers condense
 * tokens and lines into strings that fit in a table. The unwrapped width from measure_spans is
 * held against the width layout gives, and the last tests repeat key cases with real font systems.
 */
#include "core/layout/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/utf8.hpp"
#include "support/face_loads.hpp"
#include "support/measure.hpp"

namespace quarnel {
namespace {

using testing_support::measure_styled_utf8;
using testing_support::measure_utf8;

// Advances in pixels at size 10 (scaled linearly with the size): the space 0.4 x size like the
// real faces, "i" 2, "W" 10, every other character 5. Counts and records every measurement.
class FakeMetrics final : public LayoutMetrics {
public:
    // The variant is ignored, so bold and regular text are equally wide here. Advances scale from
    // size 10: "W" at size 16 is 10 x 1.6 = 16.
    float measure_char(char32_t c, FontVariant, float size) const override {
        // Recorded before the early return for spaces, so that spaces show up in the record too.
        measured.push_back(c);
        if (c == U' ') return size * 0.4f;
        const float at_ten = c == U'i' ? 2.0f : c == U'W' ? 10.0f : 5.0f;
        return at_ten * (size / 10.0f);
    }
    // Puts the first baseline at 0.75 x size below the top: 7.5 at size 10, 12 at size 16.
    float ascent_ratio() const override { return 0.75f; }
    // Mutable because measure_char is const in the interface but has to record its calls.
    mutable std::u32string measured;
};

// The characters of each line, in order: lines are told apart by their baselines.
std::vector<std::string> line_texts(const LayoutResult& r) {
    std::vector<std::string> lines;
    float baseline = std::numeric_limits<float>::quiet_NaN();
    for (const PositionedGlyph& g : r.glyphs) {
        // A shadow has a baseline of its own and would split the line it belongs to.
        if (g.shadow) continue;
        // A line without glyphs leaves no trace here, so empty lines are missing from the result.
        // Tests that care about them read the lines of the layout instead.
        if (lines.empty() || g.y != baseline) {
            lines.emplace_back();
            baseline = g.y;
        }
        utf8::append(lines.back(), g.ch);
    }
    return lines;
}

// The parameters are ordered by how often tests set them apart from the defaults, not in the field
// order of LayoutSettings, which the return below follows. No max_width means no wrapping.
LayoutSettings settings(float size, std::optional<float> max_width = std::nullopt, TextAlign align = TextAlign::Left,
                        bool shadow = false, float line_spacing = 0.0f) {
    return {max_width, size, line_spacing, shadow, align};
}

LayoutResult run(const std::string& legacy, const LayoutSettings& s, float x = 0.0f, float y = 0.0f) {
    FakeMetrics metrics;
    // The parsed text is a temporary that lives until the end of this full expression, which
    // covers the whole call to layout.
    return layout(Quarnel::parse(legacy).spans(), s, x, y, metrics);
}

// --- tokens ----------------------------------------------------------------------------------

std::string kinds(const TokenizedText& t) {
    // A word is written as W and its glyph count, each space token as an underscore and each line
    // feed as a bar: "  a" reads "__W1", since two spaces make two tokens.
    std::string out;
    for (const Token& token : t.tokens) {
        switch (token.kind) {
            case Token::Kind::Word:
                out += 'W';
                out += std::to_string(token.count);
                break;
            case Token::Kind::Space: out += "_"; break;
            case Token::Kind::Newline: out += "|"; break;
        }
    }
    return out;
}

struct TokenCase {
    const char* text;
    const char* kinds;
};

// Instantiated with the prefix Layout, these cases run as the suite Layout/Tokens. That keeps them
// apart from the plain TEST(Tokens, ...) cases, because gtest does not let one suite mix fixture
// classes.
class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, CutsWordsSpacesAndLineFeeds) {
    FakeMetrics metrics;
    const TokenizedText t = tokenize(Quarnel::parse(GetParam().text).spans(), 10.0f, metrics);
    EXPECT_EQ(kinds(t), GetParam().kinds);
}

INSTANTIATE_TEST_SUITE_P(Layout, Tokens, testing::Values(
    TokenCase{"Hello big\nworld", "W5_W3|W5"},
    TokenCase{"\u00a7aHel\u00a7clo", "W5"},              // colour changes do not end a word
    TokenCase{"a\tb\rc\u0085d\x7f", "W4"},               // controls other than the line feed are dropped
    TokenCase{"a\r\nb", "W1|W1"},                        // CR LF breaks once
    TokenCase{"a\u00a0b", "W3"},                         // the non-breaking space is a character
    TokenCase{"  a\n\n", "__W1||"},
    TokenCase{"", ""}));

// The codes make two spans, yet the four letters are one word token. Colour and variant therefore
// have to be kept for each glyph rather than for the token.
TEST(Tokens, WordRunsAcrossSpansWithEachGlyphsColourAndVariant) {
    FakeMetrics metrics;
    const TokenizedText t = tokenize(Quarnel::parse("\u00a7aab\u00a7c\u00a7lcd").spans(), 10.0f, metrics);
    ASSERT_EQ(kinds(t), "W4");
    const TextColor green = TextColor::named(NamedColor::Green);
    const TextColor red = TextColor::named(NamedColor::Red);
    const std::vector<std::pair<TextColor, FontVariant>> expected = {
        {green, FontVariant::Regular}, {green, FontVariant::Regular}, {red, FontVariant::Bold}, {red, FontVariant::Bold}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.glyphs[i].color, expected[i].first) << i;
        EXPECT_EQ(t.glyphs[i].variant, expected[i].second) << i;
    }
}

TEST(Tokens, VariantFromBoldAndItalicOnly) {
    FakeMetrics metrics;
    // Spans are built by hand to set style combinations directly. The text is a named object so
    // that it outlives the range taken from it, which later statements use.
    const Quarnel held(std::vector<Span>{
        {"a", std::nullopt, (StyleBit::Underlined | StyleBit::Strikethrough | StyleBit::Obfuscated)},
        {"b", std::nullopt, Style(StyleBit::Bold)},
        {"c", std::nullopt, Style(StyleBit::Italic)},
        {"d", std::nullopt, (StyleBit::Bold | StyleBit::Italic)},
    });
    const SpanRange spans = held.spans();
    const TokenizedText t = tokenize(spans, 10.0f, metrics);
    ASSERT_EQ(t.glyphs.size(), 4u);
    EXPECT_EQ(t.glyphs[0].variant, FontVariant::Regular);
    EXPECT_EQ(t.glyphs[1].variant, FontVariant::Bold);
    EXPECT_EQ(t.glyphs[2].variant, FontVariant::Italic);
    EXPECT_EQ(t.glyphs[3].variant, FontVariant::BoldItalic);
}

TEST(Tokens, UncolouredTextIsNamedWhite) {
    const LayoutResult r = run("a", settings(10.0f));
    ASSERT_EQ(r.glyphs.size(), 1u);
    // The default has to be the named colour itself, not merely a colour value that looks white.
    EXPECT_TRUE(r.glyphs[0].color.is_named());
    EXPECT_EQ(r.glyphs[0].color.named_color(), NamedColor::White);
}

TEST(Tokens, EachKeptCharacterMeasuredOnceInTextOrder) {
    FakeMetrics metrics;
    // Width 4 is narrower than a letter, so nearly everything wraps, and centring and shadows are
    // on as well. None of that may measure a character again, and the tab and line feed are not
    // measured at all.
    layout(Quarnel::parse("ab c\t\n\u00a7ldé  f").spans(), settings(10.0f, 4.0f, TextAlign::Center, true), 0, 0,
           metrics);
    EXPECT_EQ(metrics.measured, U"ab cdé  f");
}

// --- lines -----------------------------------------------------------------------------------

struct BreakCase {
    // Becomes part of the gtest test name, so it has to be unique in the table and made of letters
    // and digits.
    const char* name;
    const char* text;
    std::optional<float> max_width;  // size 10: letters 5, "i" 2, "W" 10, space 4
    std::vector<std::string> lines;
};

class Breaking : public testing::TestWithParam<BreakCase> {};

TEST_P(Breaking, Lines) {
    const BreakCase& c = GetParam();
    FakeMetrics metrics;
    const TokenizedText t = tokenize(Quarnel::parse(c.text).spans(), 10.0f, metrics);
    const LineBreaks breaks = break_lines(t, c.max_width);
    std::vector<std::string> lines;
    for (const Line& line : breaks.lines) {
        std::string text;
        // The range first to first + count indexes the glyphs of the tokenized text, so a space
        // discarded at a break lies in no line's range.
        for (std::size_t i = line.first; i < line.first + line.count; ++i) utf8::append(text, t.glyphs[i].ch);
        lines.push_back(text);
    }
    EXPECT_EQ(lines, c.lines);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The limit is inclusive: "one two" is 15 + 4 + 15 = 34 wide, so it fits 34 and breaks at 33.9. A
// space that does not fit is dropped at the break, but a second one then opens the next line and
// stays even at width 0. A word moves whole before it is cut: at width 20, "ab " takes 14,
// "cdefgh" needs 30, so it starts a new line and splits after four letters. Comparisons with NaN
// are false, so a NaN width never breaks.
INSTANTIATE_TEST_SUITE_P(Layout, Breaking, testing::Values(
    BreakCase{"Empty", "", std::nullopt, {""}},
    BreakCase{"TrailingLineFeedEmptyLastLine", "a\n", std::nullopt, {"a", ""}},
    BreakCase{"NoWrapLongLine", "aaaa aaaa aaaa aaaa aaaa aaaa aaaa", std::nullopt, {"aaaa aaaa aaaa aaaa aaaa aaaa aaaa"}},
    BreakCase{"WidthZeroDiscardsTheSpace", "a b", 0.0f, {"a", "b"}},
    BreakCase{"NegativeWidth", "a b", -5.0f, {"a", "b"}},
    BreakCase{"WidthZeroSecondSpaceStays", "a  b", 0.0f, {"a", " ", "b"}},
    BreakCase{"OneTwoJustTooWide", "one two", 33.9f, {"one ", "two"}},
    BreakCase{"OneTwoExactlyFits", "one two", 34.0f, {"one two"}},
    BreakCase{"WordCutBetweenCharacters", "abcdefg", 12.0f, {"ab", "cd", "ef", "g"}},
    BreakCase{"PieceHoldsAtLeastOneCharacter", "WW", 3.0f, {"W", "W"}},
    BreakCase{"WordMovesWholeWhenItFits", "ab abcd", 20.0f, {"ab ", "abcd"}},
    BreakCase{"WordMovesThenIsCut", "ab cdefgh", 20.0f, {"ab ", "cdef", "gh"}},
    BreakCase{"SpaceAfterLineFeedStays", "a\n b", 10.0f, {"a", " b"}},
    BreakCase{"SpaceThatFitsExactlyStays", "a a", 9.0f, {"a ", "a"}},
    BreakCase{"MidWordStyleChangeNotBroken", "xx \u00a7aab\u00a7c\u00a7lcd", 30.0f, {"xx ", "abcd"}},
    BreakCase{"NaNWidthNeverBreaks", "a b c", kNaN, {"a b c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- placing ---------------------------------------------------------------------------------

TEST(Placing, EmptyTextIsOneEmptyLine) {
    FakeMetrics metrics;
    // Without spans there is still one line, so the height is one full size. An empty string that
    // went through the parser has to give the same.
    const LayoutResult r = layout({}, settings(16.0f), 0, 0, metrics);
    EXPECT_TRUE(r.glyphs.empty());
    EXPECT_EQ(r.width, 0.0f);
    EXPECT_EQ(r.height, 16.0f);
    EXPECT_EQ(run("", settings(16.0f)).height, 16.0f);
}

TEST(Placing, TrailingLineFeedCountsInHeight) {
    // Spacing goes between lines and not after the last: two lines of 16 and one gap of 3 make 35.
    EXPECT_EQ(run("a\n", settings(16.0f, std::nullopt, TextAlign::Left, false, 3.0f)).height, 3.0f + 2 * 16.0f);
}

TEST(Placing, BaselinesAndHeightOfThreeLines) {
    // Each baseline is size plus spacing below the one before, 16 - 1 = 15, starting at 0.75 x 16
    // = 12. The height is 3 x 16 - 2 = 46.
    const LayoutResult r = run("a\nb\nc", settings(16.0f, std::nullopt, TextAlign::Left, false, -1.0f), 0, 0);
    ASSERT_EQ(r.glyphs.size(), 3u);
    EXPECT_EQ(r.glyphs[0].y, 12.0f);
    EXPECT_EQ(r.glyphs[1].y, 27.0f);
    EXPECT_EQ(r.glyphs[2].y, 42.0f);
    EXPECT_EQ(r.height, 46.0f);
    const LayoutResult moved = run("a\nb", settings(16.0f, std::nullopt, TextAlign::Left, false, -1.0f), 5.0f, 100.0f);
    EXPECT_EQ(moved.glyphs[0].x, 5.0f);
    EXPECT_EQ(moved.glyphs[0].y, 112.0f);
    EXPECT_EQ(moved.glyphs[1].y, 127.0f);
}

TEST(Placing, PenAdvancesByEachGlyphWithSpacesPlaced) {
    const LayoutResult r = run("ai b", settings(10.0f), 1.5f, 0.0f);
    ASSERT_EQ(r.glyphs.size(), 4u);
    EXPECT_EQ(r.glyphs[0].x, 1.5f);
    EXPECT_EQ(r.glyphs[1].x, 6.5f);
    EXPECT_EQ(r.glyphs[2].x, 8.5f);  // the space
    EXPECT_EQ(r.glyphs[2].ch, U' ');
    EXPECT_EQ(r.glyphs[3].x, 12.5f);
    // The sum of the advances, 5 + 2 + 4 + 5, without the starting x of 1.5.
    EXPECT_EQ(r.width, 16.0f);
    for (const PositionedGlyph& g : r.glyphs) EXPECT_EQ(g.size, 10.0f);
}

struct AlignCase {
    TextAlign align;
    float second_line_x;
};

class Alignment : public testing::TestWithParam<AlignCase> {};

// "WWW" and "W" advance 30 and 10 at size 10: the second line starts within the 30-wide block.
TEST_P(Alignment, WithinTheBlockNotTheImage) {
    const LayoutResult r = run("WWW\nW", settings(10.0f, std::nullopt, GetParam().align), 7.0f, 0.0f);
    ASSERT_EQ(r.glyphs.size(), 4u);
    EXPECT_EQ(r.glyphs[0].x, 7.0f);
    EXPECT_EQ(r.glyphs[3].x, GetParam().second_line_x);
    EXPECT_EQ(r.width, 30.0f);
}

// The second line has 30 - 10 = 20 to spare. Centring shifts it by half of that, 7 + 10 = 17, and
// right alignment by all of it, 7 + 20 = 27.
INSTANTIATE_TEST_SUITE_P(Layout, Alignment, testing::Values(AlignCase{TextAlign::Left, 7.0f},
                                                            AlignCase{TextAlign::Center, 17.0f},
                                                            AlignCase{TextAlign::Right, 27.0f}));

// A single line is as wide as its block, so there is nothing to spare and alignment shifts it by
// zero.
TEST(Placing, SingleLineSamePlaceUnderEveryAlignment) {
    for (const TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
        const LayoutResult r = run("ab c", settings(10.0f, std::nullopt, align));
        ASSERT_EQ(r.glyphs.size(), 4u);
        EXPECT_EQ(r.glyphs[0].x, 0.0f);
        EXPECT_EQ(r.glyphs[3].x, 14.0f);
    }
}

TEST(Placing, TrailingSpaceCountsInLineAndBlockWidth) {
    // "one " is 19 wide, "two" 15: the block is 19 and the right-aligned "two" starts at 4.
    const LayoutResult r = run("one two", settings(10.0f, 33.9f, TextAlign::Right));
    EXPECT_EQ(r.width, 19.0f);
    // Glyphs 0 to 3 are "one " with its space, so glyph 4 opens the second line.
    EXPECT_EQ(r.glyphs[4].ch, U't');
    EXPECT_EQ(r.glyphs[4].x, 4.0f);
}

TEST(Placing, ShadowCopyDirectlyBeforeEachGlyph) {
    // Size 24 makes the offset of one twelfth exactly 2. The space gets a shadow entry as well, so
    // three characters give six entries, with the shadows at even indices.
    const LayoutResult r = run("\u00a7ca b", settings(24.0f, std::nullopt, TextAlign::Left, true), 1.0f, 0.0f);
    ASSERT_EQ(r.glyphs.size(), 6u);
    for (std::size_t i = 0; i < r.glyphs.size(); i += 2) {
        const PositionedGlyph& shadow = r.glyphs[i];
        const PositionedGlyph& glyph = r.glyphs[i + 1];
        EXPECT_TRUE(shadow.shadow);
        EXPECT_FALSE(glyph.shadow);
        EXPECT_EQ(shadow.ch, glyph.ch);
        EXPECT_EQ(shadow.color, glyph.color);
        EXPECT_EQ(shadow.variant, glyph.variant);
        EXPECT_EQ(shadow.size, glyph.size);
        EXPECT_EQ(shadow.x, glyph.x + 2.0f);
        EXPECT_EQ(shadow.y, glyph.y + 2.0f);
    }
    EXPECT_EQ(r.glyphs[1].color, TextColor::named(NamedColor::Red));
}

TEST(Placing, ShadowOffsetIsOneTwelfthAsFloat) {
    const LayoutResult r = run("a", settings(16.0f, std::nullopt, TextAlign::Left, true));
    // The factor is the float nearest to 1/12. The comparison is exact, so a change in how the
    // offset is computed can show up here.
    EXPECT_EQ(r.glyphs[0].x, 16.0f * 0.083333336f);
    EXPECT_EQ(r.glyphs[0].y, 12.0f + 16.0f * 0.083333336f);
}

TEST(Placing, NaNSizeNeverBreaks) {
    // With a NaN size each advance is NaN and no width test succeeds, so max_width 1 breaks
    // nothing and the space is kept: five glyphs, then two after the line feed.
    const LayoutResult r = run("ab cd\nef", settings(kNaN, 1.0f));
    EXPECT_EQ(r.glyphs.size(), 7u);
    EXPECT_TRUE(std::isnan(r.height));
}

struct NaNWidthCase {
    const char* text;
    bool nan;  // whether some line holds a character, and so the block is NaN wide
};
// Found by gtest through argument-dependent lookup. Without it a failing case would print the raw
// bytes of the struct, pointer included, instead of its text.
void PrintTo(const NaNWidthCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class NaNSizeWidth : public testing::TestWithParam<NaNWidthCase> {};

// The block is as wide as its widest line, which is NaN wide wherever a NaN line is, first or last.
TEST_P(NaNSizeWidth, IsNaNWhenALineIs) {
    const Quarnel held = Quarnel::parse(GetParam().text);
    FakeMetrics metrics;
    const LayoutResult r = layout(held.spans(), settings(kNaN), 0, 0, metrics);
    EXPECT_EQ(std::isnan(r.width), GetParam().nan) << r.width;
    EXPECT_EQ(std::isnan(measure_spans(held.spans(), kNaN, metrics)), GetParam().nan);
    // Lines without characters add up no advance, so the width stays 0 although the size is NaN.
    if (!GetParam().nan) {
        EXPECT_EQ(r.width, 0.0f);
    }
}

// The line with characters comes first, last and in the middle, because a plain maximum keeps or
// loses a NaN depending on the order of its operands.
INSTANTIATE_TEST_SUITE_P(Layout, NaNSizeWidth, testing::Values(
    NaNWidthCase{"ab\n", true}, NaNWidthCase{"\nab", true}, NaNWidthCase{"\na b\n\n", true},
    NaNWidthCase{"\n", false}, NaNWidthCase{"", false}));

TEST(Placing, LineTextsOfWrappedParagraph) {
    // "ab " is 14 wide and the next word would make it 24, over the limit of 20. The space itself
    // fits, so it stays at the end of its line.
    EXPECT_EQ(line_texts(run("ab cd ef", settings(10.0f, 20.0f))), (std::vector<std::string>{"ab ", "cd ", "ef"}));
}

// --- lines and effects in the result ---------------------------------------------------------

struct LinesCase {
    const char* name;
    const char* text;
    LayoutSettings settings;
    std::vector<std::string> texts;
};

class PlacedLines : public testing::TestWithParam<LinesCase> {};

// Each line's entries are its glyphs, contiguous and in order; its start, baseline and width are
// those of the glyphs placed on it.
TEST_P(PlacedLines, DescribeTheGlyphsPlacedOnThem) {
    const LinesCase& c = GetParam();
    const LayoutResult r = run(c.text, c.settings, 3.0f, 5.0f);
    ASSERT_EQ(r.lines.size(), c.texts.size());
    // The end of the previous line. Each line has to begin there and the last has to end at the
    // glyph total, so no glyph is left out or shared by two lines. The counts include shadow
    // entries.
    std::size_t next = 0;
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const PlacedLine& line = r.lines[i];
        EXPECT_EQ(line_text(r, line), c.texts[i]) << i;
        EXPECT_EQ(line.first, next) << i;
        next = line.first + line.count;
        // For the case with spacing -3 the step is 7, giving 12.5, 19.5 and 26.5. These values are
        // exact in float, so equality holds.
        EXPECT_EQ(line.baseline, 5.0f + 7.5f + static_cast<float>(i) * (10.0f + c.settings.line_spacing)) << i;
        float pen = line.x;
        for (std::size_t g = line.first; g < line.first + line.count; ++g) {
            const PositionedGlyph& glyph = r.glyphs[g];
            // Shadow entries carry an advance too, and adding it would move the pen twice for one
            // character.
            if (glyph.shadow) continue;
            EXPECT_EQ(glyph.x, pen) << i;
            EXPECT_EQ(glyph.y, line.baseline) << i;
            pen += glyph.advance;
        }
        EXPECT_EQ(pen - line.x, line.width) << i;
        EXPECT_LE(line.width, r.width) << i;
    }
    EXPECT_EQ(next, r.glyphs.size());
}

INSTANTIATE_TEST_SUITE_P(Layout, PlacedLines, testing::Values(
    LinesCase{"Empty", "", settings(10.0f), {""}},
    LinesCase{"WrappedCentredWithShadow", "ab cd ef", settings(10.0f, 20.0f, TextAlign::Center, true), {"ab ", "cd ", "ef"}},
    LinesCase{"RightAlignedLineFeeds", "WWW\n\nai", settings(10.0f, std::nullopt, TextAlign::Right, false, -3.0f),
              {"WWW", "", "ai"}},
    LinesCase{"DiscardedSpaceOnNeitherLine", "a b", settings(10.0f, 0.0f), {"a", "b"}},
    LinesCase{"SecondSpaceStays", "a  b", settings(10.0f, 0.0f, TextAlign::Left, true), {"a", " ", "b"}},
    LinesCase{"ControlsDropped", "a\tb\r\nc", settings(10.0f), {"ab", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlacedLines, StartsFollowTheAlignment) {
    const LayoutResult r = run("WWW\nW", settings(10.0f, std::nullopt, TextAlign::Center), 7.0f, 0.0f);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].x, 7.0f);
    EXPECT_EQ(r.lines[1].x, 17.0f);
    EXPECT_EQ(r.lines[1].width, 10.0f);
}

// Zero times NaN is NaN, so the first baseline has to come out without the spacing entering it,
// even multiplied by a line index of 0.
TEST(PlacedLines, NaNSpacingGivesNaNBaselinesBelowTheFirst) {
    const LayoutResult r = run("a\nb", settings(10.0f, std::nullopt, TextAlign::Left, false, kNaN));
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].baseline, 7.5f);
    EXPECT_TRUE(std::isnan(r.lines[1].baseline));
}

TEST(Effects, CarriedToEveryCopyWithTheAdvance) {
    const Quarnel held(std::vector<Span>{
        {"a", std::nullopt, Style(StyleBit::Underlined)},
        {"b", std::nullopt, (StyleBit::Bold | StyleBit::Strikethrough)},
        {" c", std::nullopt, Style(StyleBit::Obfuscated)},
    });
    const SpanRange spans = held.spans();
    FakeMetrics metrics;
    const LayoutResult r = layout(spans, settings(10.0f, std::nullopt, TextAlign::Left, true), 0, 0, metrics);
    const std::vector<TextEffects> expected = {{true, false, false}, {false, true, false}, {false, false, true},
                                               {false, false, true}};
    ASSERT_EQ(r.glyphs.size(), 2 * expected.size());
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
        // Halving the index maps a shadow and the glyph after it to the same entry.
        EXPECT_EQ(r.glyphs[i].effects, expected[i / 2]) << i;
        EXPECT_EQ(r.glyphs[i].advance, r.glyphs[i].ch == U' ' ? 4.0f : 5.0f) << i;
    }
}

// --- the unwrapped width ---------------------------------------------------------------------

struct MeasureCase {
    const char* text;
    float size;
};

class MeasureSpans : public testing::TestWithParam<MeasureCase> {};

// NaN does not equal itself, so EXPECT_EQ would fail where both widths are NaN. Infinities compare
// equal as usual.
bool same_float(float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; }

TEST_P(MeasureSpans, EqualsTheUnwrappedLayoutWidth) {
    const Quarnel held = Quarnel::parse(GetParam().text);
    const SpanRange spans = held.spans();
    const float size = GetParam().size;
    FakeMetrics metrics;
    const float width = layout(spans, settings(size), 0, 0, metrics).width;
    EXPECT_TRUE(same_float(measure_spans(spans, size, metrics), width)) << measure_spans(spans, size, metrics);
    // Static, so the font system is built once and shared by the cases of this test.
    static const FontSystem fonts = FontSystem::modern();
    const float real = layout(spans, settings(size), 0, 0, FontSystemMetrics(fonts)).width;
    EXPECT_TRUE(same_float(measure_spans(spans, size, FontSystemMetrics(fonts)), real)) << real;
}

// The middle line of the three-line case is the widest, so measure_spans has to take the widest
// line and not the sum or the last. For NaN, negative and infinite sizes the two widths just have
// to agree, whatever they are.
INSTANTIATE_TEST_SUITE_P(Layout, MeasureSpans, testing::Values(
    MeasureCase{"", 16.0f}, MeasureCase{"one two", 16.0f}, MeasureCase{"\u00a7lbold \u00a7r\u00a7oitalic", 13.7f},
    MeasureCase{"short\nmuch longer line\nmid", 16.0f}, MeasureCase{"a\tb\rc\u0085 ", 9.0f},
    MeasureCase{"\u65e5\u672c \u00a7l\u8a9e\U0001F525", 24.0f}, MeasureCase{"ab\ncd", kNaN},
    MeasureCase{"ab cd", -16.0f}, MeasureCase{"ab", std::numeric_limits<float>::infinity()}));

TEST(MeasureSpans, EachSpanInItsOwnVariant) {
    const FontSystem fonts = FontSystem::legacy();
    const float bold = measure_styled_utf8(fonts, "Ai", FontVariant::Bold, 16.0f);
    const float regular = measure_utf8(fonts, "Ai", 16.0f);
    // Compared with a tolerance, because adding two partial sums can round differently from adding
    // four advances in a row.
    EXPECT_FLOAT_EQ(measure_spans(Quarnel::parse("\u00a7lAi\u00a7rAi").spans(), 16.0f, FontSystemMetrics(fonts)), bold + regular);
}

// --- with the embedded faces ----------------------------------------------------------------

TEST(FontSystemLayout, MeasuresWithTheFontSystem) {
    const FontSystem fonts = FontSystem::modern();
    const LayoutResult r = layout(Quarnel::parse("Ai\nb\nc").spans(),
                                  settings(16.0f, std::nullopt, TextAlign::Left, false, -1.0f), 0, 0,
                                  FontSystemMetrics(fonts));
    ASSERT_EQ(r.glyphs.size(), 4u);
    // With the modern faces "A" advances 8 at size 16, and "i" the remaining 2.666667 of the width
    // below. The baselines match those of the fake metrics, as the ascent again comes to 12.
    EXPECT_EQ(r.glyphs[1].x, 8.0f);
    EXPECT_EQ(r.width, 10.666667f);
    EXPECT_EQ(r.glyphs[1].y, 12.0f);
    EXPECT_EQ(r.glyphs[2].y, 27.0f);
    EXPECT_EQ(r.glyphs[3].y, 42.0f);
    EXPECT_EQ(r.height, 46.0f);
}

TEST(FontSystemLayout, OneTwoJustTooWide) {
    const FontSystem fonts = FontSystem::legacy();
    const float whole = measure_utf8(fonts, "one two", 16.0f);
    const float first = measure_utf8(fonts, "one ", 16.0f);
    const LayoutResult r = layout(Quarnel::parse("one two").spans(),
                                  settings(16.0f, std::nextafter(whole, 0.0f)), 0, 0, FontSystemMetrics(fonts));
    EXPECT_EQ(line_texts(r), (std::vector<std::string>{"one ", "two"}));
    EXPECT_EQ(r.width, first);
}

TEST(FontSystemLayout, AscentLoadsTheRegularFaceForBoldOnlyText) {
    const FontSystem fonts = FontSystem::legacy();
    // Read after the font system is built, so the difference counts just the faces loaded during
    // layout.
    const std::size_t before = face_load_count();
    layout(Quarnel::parse("\u00a7lab").spans(), settings(16.0f), 0, 0, FontSystemMetrics(fonts));
    EXPECT_EQ(face_load_count(), before + 2);  // bold for measuring, regular for the baseline
}

}  // namespace
}  // namespace quarnel
