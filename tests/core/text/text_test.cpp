/*
 * Checks the text type from legacy codes to storage and back. Strings with section-sign codes are
 * parsed into spans, written out again, stripped and counted, while the storage tests build,
 * append, copy, move and clear the buffer and span records beneath a Quarnel. Colour tests hold
 * the named table, the name lookup and the hex reader to values written out here. The last part
 * runs parsing, stripping and counting on text held as code points of one, two or four bytes, with
 * the UTF-8 results as the reference, so the two readers must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>
#include <vector>

#include "core/text/color.hpp"
#include "core/text/text.hpp"
#include "core/base/utf8.hpp"
#include "support/code_point_units.hpp"
#include "support/legacy_text.hpp"
#include "support/spans.hpp"

namespace quarnel {
namespace {

using namespace test;

constexpr Style kPlain{};

using namespace std::string_literals;

// The input is a std::string, not a C string, so that a case can hold a NUL; the literal then
// needs the s suffix to keep what follows it.
struct ParseCase {
    std::string input;
    std::vector<Span> spans;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class LegacyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LegacyParse, YieldsSpans) {
    EXPECT_EQ(Quarnel::parse(GetParam().input).spans(), GetParam().spans) << GetParam().input;
}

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
                  {span("A", std::nullopt, Style::from_bits(Style::kAllBits))}},
        ParseCase{"\u00A7l\u00A7cA", {span("A", kRed)}},
        ParseCase{"a\0b\U0001F600"s, {span("a\0b\U0001F600"s)}}));

// Writing can lose style, because no reset goes between spans: bold "a" then plain "b" gives the
// bold code and "ab", which reads back as all bold. An RGB colour has no legacy code here and is
// left out. Flags come in the fixed order l, o, n, m, k, after the colour.
TEST(LegacyWrite, WritesCodesInFlagOrderAndNoReset) {
    Quarnel q({span("a", std::nullopt, kBold), span("b")});
    EXPECT_EQ(q.to_legacy(), "\u00A7lab");
    EXPECT_EQ(Quarnel({span("x", TextColor::rgb_color({1, 2, 3}))}).to_legacy(), "x");
    EXPECT_EQ(Quarnel({span("Hi", kGreen, (StyleBit::Bold | StyleBit::Italic))}).to_legacy(), "\u00A7a\u00A7l\u00A7oHi");
    EXPECT_EQ(Quarnel({span("A", std::nullopt, Style::from_bits(Style::kAllBits))}).to_legacy(),
              "\u00A7l\u00A7o\u00A7n\u00A7m\u00A7kA");
    EXPECT_EQ(Quarnel::parse("\u00A7a\u00A7lHi").to_legacy(), "\u00A7a\u00A7lHi");
}

TEST(Quarnel, EmptyPlainConcat) {
    const Quarnel empty = Quarnel::parse("");
    EXPECT_TRUE(empty.is_empty());
    EXPECT_EQ(empty.plain_text(), "");
    EXPECT_EQ(empty.to_legacy(), "");
    const Quarnel x = Quarnel::parse("\u00A7ax");
    // Neighbours of equal colour and style are not merged, so joining a text to itself doubles the
    // number of spans.
    EXPECT_EQ(x.concat(x).spans(), (std::vector<Span>{span("x", kGreen), span("x", kGreen)}));
    EXPECT_EQ(Quarnel::parse("\u00A7aHi \u00A7lthere").plain_text(), "Hi there");
}

// The setters act on the span added last, and then() starts the next one without colour or flags:
// "a" becomes green and bold, while "b" stays plain.
TEST(SpanBuilder, KeepsEmptySpansAndStartsPlain) {
    SpanBuilder b = Quarnel::parse("\u00A7cz").span("a");
    b.bold();
    b.color(kGreen);
    b.then("b");
    EXPECT_EQ(std::move(b).build().spans(),
              (std::vector<Span>{span("z", kRed), span("a", kGreen, kBold), span("b")}));

    const Quarnel built = Quarnel().span("").build();
    // An empty span still counts as a span, yet is_empty looks at the characters, so a text can
    // have spans and be empty.
    EXPECT_EQ(built.spans().size(), 1u);
    EXPECT_TRUE(built.is_empty());
}

// --- The storage: one buffer of characters, a record per span ----------------------------------

// Spans with every kind of colour, flags in every combination, and empty texts at the start, in
// the middle and at the end, as a builder or a JSON read may give them.
std::vector<Span> assorted_spans() {
    std::vector<Span> spans;
    spans.push_back(span(""));
    // Five flags give 32 combinations, and the same counter picks colour and text. For bits = 5, 5
    // % 3 is 2, so the colour is RGB (40, 0, 255), and the text is five times 'f', since 'a' + 5
    // is 'f'. Multiples of 4 get an empty text, which puts empty spans between full ones.
    for (int bits = 0; bits < 32; ++bits) {
        std::optional<TextColor> color;
        if (bits % 3 == 1) color = TextColor::named(static_cast<NamedColor>(bits % kNamedColorCount));
        if (bits % 3 == 2) color = TextColor::rgb_color({static_cast<std::uint8_t>(bits * 8), 0, 255});
        spans.push_back(span(bits % 4 == 0 ? "" : std::string(static_cast<std::size_t>(bits), 'a' + bits % 26), color,
                             Style::from_bits(static_cast<std::uint8_t>(bits))));
    }
    // The colours that pack closest to "no colour": black by name and by value.
    spans.push_back(span("k", TextColor::named(NamedColor::Black)));
    // This character takes two bytes, so the offset of the span after it is right only if lengths
    // are counted in bytes.
    spans.push_back(span("\u00e9", TextColor::rgb_color({0, 0, 0})));
    spans.push_back(span("w", TextColor::rgb_color({255, 255, 255}), Style::from_bits(Style::kAllBits)));
    spans.push_back(span(""));
    return spans;
}

std::string joined(const std::vector<Span>& spans) {
    std::string out;
    for (const Span& s : spans) out += s.text;
    return out;
}

TEST(SpanStore, KeepsEverySpanWithItsColourAndFlagsAndEmptyTexts) {
    const std::vector<Span> spans = assorted_spans();
    const Quarnel text(spans);
    EXPECT_EQ(text.spans(), spans);
    EXPECT_EQ(to_vector(text.spans()), spans);
    EXPECT_EQ(text.plain_text(), joined(spans));
    EXPECT_EQ(text.spans().text(), joined(spans));
    // Random access agrees with the walk, and each text lies in the one buffer, in order.
    std::size_t offset = 0;
    // Comparing data pointers proves more than equal characters would: an empty span must also
    // point at its place in the buffer, and no span may hold a copy of its text.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(text.spans()[i], spans[i]) << i;
        EXPECT_EQ(text.spans()[i].text.data(), text.plain_view().data() + offset) << i;
        offset += spans[i].text.size();
    }
    EXPECT_EQ(text.spans().end() - text.spans().begin(), static_cast<std::ptrdiff_t>(spans.size()));
}

// The records carry colour and flags even when the buffer has no characters at all, so three empty
// spans differ from a text with no spans.
TEST(SpanStore, EmptyTextsAloneMakeAnEmptyTextWithSpans) {
    const Quarnel text(std::vector<Span>{span("", kRed), span(""), span("", std::nullopt, kBold)});
    EXPECT_EQ(text.spans().size(), 3u);
    EXPECT_TRUE(text.is_empty());
    EXPECT_EQ(text.plain_text(), "");
    EXPECT_EQ(text.spans()[2], span("", std::nullopt, kBold));
    EXPECT_TRUE(Quarnel().spans().empty());
    EXPECT_EQ(Quarnel().spans().text(), "");
}

TEST(SpanStore, RunsOfSpansViewTheirPartOfTheBuffer) {
    const std::vector<Span> spans{span("ab", kRed), span(""), span("cd"), span("e", kGreen, kBold)};
    const Quarnel text(spans);
    // The arguments are the first span and the number of spans, not an end: (1, 2) takes spans 1
    // and 2, and (3, 1) takes the last one alone.
    const SpanRange middle = text.spans().subrange(1, 2);
    EXPECT_EQ(middle, (std::vector<Span>{span(""), span("cd")}));
    EXPECT_EQ(middle.text(), "cd");
    EXPECT_EQ(text.spans().subrange(3, 1).text(), "e");
    EXPECT_EQ(text.spans().subrange(2, 0).text(), "");

    SpanStore copy;
    copy.append("x", kGreen, {});
    // The offsets must be moved to the new buffer: "cd" starts at byte 2 in the source, after
    // "ab", but at byte 1 here, after "x".
    copy.append(middle);
    copy.append(text.spans().subrange(3, 1));
    EXPECT_EQ(copy.spans(), (std::vector<Span>{span("x", kGreen), span(""), span("cd"), span("e", kGreen, kBold)}));
    EXPECT_EQ(copy.text(), "xcde");
}

// The range passed in views the store that is growing, so a new block in the middle of the append
// would leave it pointing at freed memory. The first append doubles "abc" to "abcabc" and three
// spans to six; the second adds spans 1 and 2, an empty text and "c", which makes eight spans and
// "abcabcc".
TEST(SpanStore, AppendingItsOwnSpansCopiesThemFirst) {
    SpanStore store;
    store.append("ab", kRed, {});
    store.append("", std::nullopt, kBold);
    store.append("c", std::nullopt, {});
    store.append(store.spans());
    store.append(store.spans().subrange(1, 2));
    EXPECT_EQ(store.spans(), (std::vector<Span>{span("ab", kRed), span("", std::nullopt, kBold), span("c"),
                                                span("ab", kRed), span("", std::nullopt, kBold), span("c"),
                                                span("", std::nullopt, kBold), span("c")}));
    EXPECT_EQ(store.text(), "abcabcc");
}

TEST(SpanStore, GrowsFromAShortParsedTextWhicheverPartGrowsFirst) {
    // A short parsed text lies in one block made to measure; growing either part gives the
    // characters a block of their own.
    SpanStore more_spans = Quarnel::parse("\u00A7ax\u00A7ly").take_store();
    // Here the span records need more room first, while the characters share their block.
    more_spans.append("z", kRed, kBold);
    EXPECT_EQ(more_spans.spans(), (std::vector<Span>{span("x", kGreen), span("y", kGreen, kBold), span("z", kRed, kBold)}));

    SpanStore more_text = Quarnel::parse("\u00A7ax\u00A7ly").take_store();
    // Here the characters grow first, and the two records already present must still find "x" and
    // "y" in the new block.
    more_text.reserve(0, 1000);
    more_text.append(std::string(1000, 'q'), std::nullopt, {});
    EXPECT_EQ(more_text.text(), "xy" + std::string(1000, 'q'));
    EXPECT_EQ(more_text.spans()[1], span("y", kGreen, kBold));

    SpanStore moved = std::move(more_text);
    moved.shrink_to_fit();
    EXPECT_EQ(moved.spans().size(), 3u);
    // The 1002 bytes are the parsed "xy" and the 1000 added characters; moving and shrinking must
    // keep them all.
    EXPECT_EQ(moved.text().size(), 1002u);
    EXPECT_TRUE(more_text.spans().empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
}

TEST(SpanStore, ClearedStoresAreWrittenAgainAndCompactCopiesMatch) {
    // A grown store keeps its blocks; a store made to measure (text in the records' block) lets
    // them go, since new records would run into its characters.
    SpanStore grown;
    grown.append(std::string(300, 'a'), kRed, kBold);
    grown.append("b", std::nullopt, {});
    SpanStore made_to_measure = Quarnel::parse("\u00A7ax\u00A7ly").take_store();
    for (SpanStore* store : {&grown, &made_to_measure}) {
        store->clear();
        EXPECT_TRUE(store->spans().empty());
        EXPECT_EQ(store->text(), "");
        // Forty appends make the store grow again after clear(), past what the short parsed text
        // needed. With the bold span after them there are 41 spans, so index 40 is the last.
        for (int i = 0; i < 40; ++i) store->append("cd", kGreen, {});
        store->append("e", std::nullopt, kBold);
        const SpanStore compact = store->compact_copy();
        EXPECT_EQ(compact.spans(), store->spans());
        EXPECT_EQ(compact.text(), store->text());
        EXPECT_EQ(compact.spans().size(), 41u);
        EXPECT_EQ(compact.spans()[40], span("e", std::nullopt, kBold));
    }
    // After the loop this store holds only 81 bytes of text, 40 times "cd" and one "e", so a
    // capacity of 300 or more shows that clear() kept the block made for the 300 characters.
    EXPECT_GE(grown.capacity_bytes(), 300u);
    EXPECT_TRUE(SpanStore().compact_copy().spans().empty());
}

// Both stores are appended to after the copy, so a shared buffer or record block would show up in
// one of them. Assigning over a store that already has content must replace it, not add to it.
TEST(SpanStore, CopiesAreIndependent) {
    SpanStore original = Quarnel::parse("\u00A7cab").take_store();
    SpanStore copy = original;
    copy.append("c", std::nullopt, {});
    original.append("d", kGreen, {});
    EXPECT_EQ(original.spans(), (std::vector<Span>{span("ab", kRed), span("d", kGreen)}));
    EXPECT_EQ(copy.spans(), (std::vector<Span>{span("ab", kRed), span("c")}));
    copy = original;
    EXPECT_EQ(copy.spans(), original.spans());
}

// The spans of the second text keep their lengths, but their offsets move by the byte length of
// the first. In "xyxy", span 3 is the second "y" and must start at byte 3. Either side may be
// without spans, and the other then comes through unchanged.
TEST(Quarnel, ConcatJoinsBuffersAndShiftsTheSecondTextsSpans) {
    const std::vector<Span> first = assorted_spans();
    const std::vector<Span> second{span("", kRed), span("tail", kGreen, kBold), span("")};
    std::vector<Span> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(Quarnel(first).concat(Quarnel(second)).spans(), both);
    EXPECT_EQ(Quarnel(first).concat(Quarnel(second)).plain_text(), joined(both));
    EXPECT_EQ(Quarnel().concat(Quarnel(second)).spans(), second);
    EXPECT_EQ(Quarnel(second).concat(Quarnel()).spans(), second);
    EXPECT_TRUE(Quarnel().concat(Quarnel()).spans().empty());
    const Quarnel parsed = Quarnel::parse("\u00A7ax\u00A7ly");
    EXPECT_EQ(parsed.concat(parsed).plain_text(), "xyxy");
    EXPECT_EQ(parsed.concat(parsed).spans()[3], span("y", kGreen, kBold));
}

TEST(SpanBuilder, LeavesTheTextItStartedFromAsItWas) {
    const Quarnel parsed = Quarnel::parse("\u00A7cz");
    // The builder starts from a text that must stay usable, so it may not write into the storage
    // of parsed; the last check finds one span there still.
    SpanBuilder b = parsed.span("");
    b.then("");
    // The colour goes to the latest span even though that span is empty, so the third span is
    // green and "mid" after it is plain again.
    b.color(kGreen);
    b.then("mid");
    b.then("");
    const Quarnel built = std::move(b).build();
    EXPECT_EQ(built.spans(), (std::vector<Span>{span("z", kRed), span(""), span("", kGreen), span("mid"), span("")}));
    EXPECT_EQ(built.plain_text(), "zmid");
    EXPECT_EQ(parsed.spans(), (std::vector<Span>{span("z", kRed)}));
}

TEST(LegacyCodes, EachCodeCharacterActsAsTheColourAndFlagTablesSay) {
    const std::optional<TextColor> start = TextColor::rgb_color({1, 2, 3});
    const Style italic = StyleBit::Italic;
    // Running to 0x300 takes in characters whose low byte looks like a code, such as U+0161, which
    // ends in 0x61, the value of 'a'. Cutting a code point to one byte would make these act as
    // codes.
    for (char32_t code = 0; code < 0x300; ++code) {
        std::optional<TextColor> color = start;
        Style style = italic;
        apply_legacy_code(code, color, style);
        // Only ASCII capitals are folded. The colour lookup gets the code unfolded because it
        // accepts both cases itself, as the FromCode test shows with 'F'.
        const char32_t folded = code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
        if (folded == 'r') {
            EXPECT_EQ(color, std::nullopt);
            EXPECT_EQ(style, Style{});
        } else if (const auto named = named_color_from_code(code)) {
            EXPECT_EQ(color, TextColor::named(*named)) << static_cast<int>(code);
            EXPECT_EQ(style, Style{}) << static_cast<int>(code);
        } else if (const StyleFlag* flag = flag_from_code(folded)) {
            // A flag is added to those already set and leaves the colour alone: 'l' over italic
            // gives bold italic, still in RGB (1, 2, 3). A colour code, in contrast, clears the
            // italic flag.
            Style expected = italic;
            expected.set(flag->bit, true);
            EXPECT_EQ(color, start) << static_cast<int>(code);
            EXPECT_EQ(style, expected) << static_cast<int>(code);
        } else {
            EXPECT_EQ(color, start) << static_cast<int>(code);
            EXPECT_EQ(style, italic) << static_cast<int>(code);
        }
    }
}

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

// A section sign at the end is dropped and not counted, unlike in parse, which keeps it as text. A
// code takes one whole code point with it, so an emoji after a section sign goes in full while the
// emoji before it stays. The NUL case gives its length explicitly, as a view made from the bare
// literal would end at the NUL.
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
    // Each shadow channel is a quarter of the colour's, rounded down: 255 gives 63, 170 gives 42,
    // 7 gives 1 and 3 gives 0.
    EXPECT_EQ(TextColor::named(NamedColor::White).shadow_rgb(), (Rgb{63, 63, 63}));
    EXPECT_EQ(TextColor::named(NamedColor::DarkBlue).shadow_rgb(), (Rgb{0, 0, 42}));
    EXPECT_EQ(TextColor::rgb_color({3, 7, 255}).shadow_rgb(), (Rgb{0, 1, 63}));
    EXPECT_EQ(TextColor::rgb_color({1, 2, 3}).to_hex(), "#010203");
}

// The sixteen colours as the game defines them, written out rather than read from the table
// under test, so that a changed code, name or value fails here.
struct NamedColorRow {
    NamedColor color;
    char code;
    std::string_view name;
    Rgb rgb;
};
constexpr NamedColorRow kNamedColorRows[] = {
    {NamedColor::Black, '0', "black", {0, 0, 0}},
    {NamedColor::DarkBlue, '1', "dark_blue", {0, 0, 170}},
    {NamedColor::DarkGreen, '2', "dark_green", {0, 170, 0}},
    {NamedColor::DarkAqua, '3', "dark_aqua", {0, 170, 170}},
    {NamedColor::DarkRed, '4', "dark_red", {170, 0, 0}},
    {NamedColor::DarkPurple, '5', "dark_purple", {170, 0, 170}},
    {NamedColor::Gold, '6', "gold", {255, 170, 0}},
    {NamedColor::Gray, '7', "gray", {170, 170, 170}},
    {NamedColor::DarkGray, '8', "dark_gray", {85, 85, 85}},
    {NamedColor::Blue, '9', "blue", {85, 85, 255}},
    {NamedColor::Green, 'a', "green", {85, 255, 85}},
    {NamedColor::Aqua, 'b', "aqua", {85, 255, 255}},
    {NamedColor::Red, 'c', "red", {255, 85, 85}},
    {NamedColor::LightPurple, 'd', "light_purple", {255, 85, 255}},
    {NamedColor::Yellow, 'e', "yellow", {255, 255, 85}},
    {NamedColor::White, 'f', "white", {255, 255, 255}},
};

TEST(Colors, EveryNamedColourHasTheGamesCodeNameAndValue) {
    for (const NamedColorRow& row : kNamedColorRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(code(row.color), row.code);
        EXPECT_EQ(name(row.color), row.name);
        EXPECT_EQ(rgb(row.color), row.rgb);
        // Parsing goes through the same table, so each code is also checked from the reader's
        // side, with one character of text to carry the colour.
        EXPECT_EQ(Quarnel::parse(std::string("\u00A7") + row.code + "x").spans(),
                  std::vector<Span>{span("x", TextColor::named(row.color))});
    }
}

TEST(Colors, FromCode) {
    EXPECT_EQ(named_color_from_code('F'), NamedColor::White);
    EXPECT_EQ(named_color_from_code('A'), NamedColor::Green);
    EXPECT_EQ(named_color_from_code('9'), NamedColor::Blue);
    // The letters k, l and r are legacy codes but no colours, and g comes right after the last
    // colour code, f.
    for (const char32_t c : {U'k', U'l', U'r', U'x', U'g', U'\u00E9', U'\0'}) {
        EXPECT_EQ(named_color_from_code(c), std::nullopt) << static_cast<int>(c);
    }
}

// Case is ignored and "grey" is taken for "gray", but spaces are not trimmed and the underscore is
// required.
TEST(Colors, FromName) {
    EXPECT_EQ(named_color_from_name("GOLD"), NamedColor::Gold);
    EXPECT_EQ(named_color_from_name("Gold"), NamedColor::Gold);
    EXPECT_EQ(named_color_from_name("Grey"), NamedColor::Gray);
    EXPECT_EQ(named_color_from_name("DARK_GREY"), NamedColor::DarkGray);
    EXPECT_EQ(named_color_from_name("blac\u212A"), NamedColor::Black);  // Kelvin sign lower-cases to k
    for (const char* text : {"darkgray", "dark gray", " red", "", "\u0130", "red ", "reds"}) {
        EXPECT_EQ(named_color_from_name(text), std::nullopt) << text;
    }
}

// Every name as written, and texts that end as a name does but are none (the same length and
// last bytes: what the lookup of names as written keys on).
TEST(Colors, FromNameAsWritten) {
    for (int i = 0; i < kNamedColorCount; ++i) {
        const auto color = static_cast<NamedColor>(i);
        EXPECT_EQ(named_color_from_name(name(color)), color) << name(color);
        std::string other(name(color));
        // Only the first byte changes, so length and ending still match a real name and the lookup
        // has to compare the rest. The choice between 'x' and 'y' makes sure that the byte really
        // changes.
        other.front() = other.front() == 'x' ? 'y' : 'x';
        EXPECT_EQ(named_color_from_name(other), std::nullopt) << other;
    }
    EXPECT_EQ(named_color_from_name("grey"), NamedColor::Gray);
    EXPECT_EQ(named_color_from_name("dark_grey"), NamedColor::DarkGray);
    for (const char* text : {"r", "d", "xrey", "dark_xrey", "ark_grey", "gre\u212A"}) {
        EXPECT_EQ(named_color_from_name(text), std::nullopt) << text;
    }
}

TEST(Colors, HexAndParse) {
    EXPECT_EQ(TextColor::from_hex("#ff5555"), TextColor::rgb_color({255, 85, 85}));
    EXPECT_NE(TextColor::from_hex("#ff5555"), TextColor::named(NamedColor::Red));
    EXPECT_EQ(TextColor::from_hex("ffaa00"), TextColor::rgb_color({255, 170, 0}));
    EXPECT_EQ(TextColor::parse("ffaa00"), std::nullopt);
    for (const char* text : {"#FFF", "#ffaa00ff", "##ffaa0", "#12345g", "\u00E9\u00E9\u00E9", "", "#", " ffaa00"}) {
        EXPECT_EQ(TextColor::from_hex(text), std::nullopt) << text;
    }
    EXPECT_EQ(TextColor::parse("#nothex"), std::nullopt);
    EXPECT_EQ(TextColor::from_hex("#09afAF"), TextColor::rgb_color({0x09, 0xAF, 0xAF}));
    // A byte that is no digit in any place; the digits around it would be a colour.
    for (std::size_t place = 0; place < 6; ++place) {
        // These are the neighbours of the digit ranges: '/' and ':' around 0 to 9, '@' and 'G'
        // around A to F, '`' and 'g' around a to f. The bytes 0x80 and 0xFF are negative where
        // char is signed, which would break a table lookup indexed by a plain char.
        for (const char bad : {'g', 'G', '/', ':', '@', '`', ' ', '\x80', '\xFF', '\0'}) {
            std::string text = "#a1b2c3";
            text[1 + place] = bad;
            EXPECT_EQ(TextColor::from_hex(text), std::nullopt) << place << ' ' << static_cast<int>(bad);
        }
    }
    EXPECT_EQ(TextColor::parse("Red"), TextColor::named(NamedColor::Red));
    EXPECT_EQ(TextColor::parse("#F00"), std::nullopt);
    EXPECT_EQ(TextColor::parse("#AbCdEf"), TextColor::rgb_color({0xAB, 0xCD, 0xEF}));
}

}  // namespace
}  // namespace quarnel

// ---------------------------------------------------------------------------------------------
// Text in code points reads as its UTF-8 form does, in each width that holds it.

namespace quarnel::code_points {

using namespace test;

using testing_support::narrowest_width;
using testing_support::Units;
using testing_support::utf8_of;

// strip_codes_into writes in the text's own width.
std::u32string stripped(const CodePoints& text) {
    // Stripping only removes code points, so a buffer as large as the input is always enough. The
    // kept ones are then widened to four bytes, which lets the caller compare results from
    // different widths.
    std::vector<unsigned char> out(text.length * text.width);
    const StrippedCodePoints kept = strip_codes_into(text, out.data());
    std::u32string result(kept.length, U'\0');
    copy_code_points(out.data(), text.width, kept.length, result.data(), 4);
    return result;
}

std::u32string decoded(std::string_view utf8_text) {
    std::u32string out;
    // The loop has no step of its own, because decode moves pos past the code point it reads.
    for (std::size_t pos = 0; pos < utf8_text.size();) out.push_back(utf8::decode(utf8_text, pos));
    return out;
}

class EveryWidth : public ::testing::TestWithParam<std::u32string> {};

TEST_P(EveryWidth, ReadsAsTheUtf8Form) {
    const std::u32string& text = GetParam();
    const std::string utf8_text = utf8_of(text);
    for (unsigned width = narrowest_width(text); width <= 4; width *= 2) {
        SCOPED_TRACE("width " + std::to_string(width));
        const Units units(text, width);
        EXPECT_EQ(Quarnel::parse(units.view()).spans(), Quarnel::parse(utf8_text).spans());
        EXPECT_EQ(stripped(units.view()), decoded(strip_codes(utf8_text)));
        EXPECT_EQ(count_visible_chars(units.view()), count_visible_chars(utf8_text));
    }
}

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
        // The OR itself may exceed the largest code point: 0x61 and 0x62 give 0x63. For that
        // reason bit widths are compared, 7 for both, and not the values.
        EXPECT_EQ(result.length, kept.size());
        // The OR has the largest code point's highest bit and none above it.
        EXPECT_EQ(std::bit_width(result.kept_bits), std::bit_width(static_cast<std::uint32_t>(largest)));
    }
}

// Follows the route of a caller that strips at four bytes and then stores the result at the width
// kept_bits asks for. Stripping the narrow copy once more changes nothing, since a section sign is
// either removed as the start of a code or taken as the code of the one before, so none is left in
// the result.
TEST_P(EveryWidth, ResultsCopiedNarrowerAreTheSame) {
    const Units units(GetParam(), 4);
    std::vector<std::uint32_t> wide(GetParam().size());
    const StrippedCodePoints kept = strip_codes_into(units.view(), wide.data());
    const unsigned width = narrowest_width_for(kept.kept_bits);
    std::vector<unsigned char> narrow(kept.length * width);
    copy_code_points(wide.data(), 4, kept.length, narrow.data(), width);
    EXPECT_EQ(stripped(CodePoints{narrow.data(), kept.length, width}), stripped(units.view()));
}

// Texts long enough for the block-wise reading of ASCII and past the size read on the stack:
// a character that is not ASCII, or a code, at every place in a block; the most spans a short
// text can have; and texts on both sides of the stack's size.
std::vector<std::u32string> long_texts() {
    std::vector<std::u32string> texts;
    for (const std::u32string odd : {U"\u00e9", U"\u00a7c", U"\u65e5", U"\U0001f525", U"\u00a7\u00a7"}) {
        // The odd character moves through 18 places, from the very start to after 17 plain
        // letters, and 20 more letters follow it, so plain text is read both before and after it.
        for (std::size_t at = 0; at < 18; ++at) texts.push_back(std::u32string(at, U'a') + odd + std::u32string(20, U'b'));
    }
    std::u32string most_spans;
    while (most_spans.size() + 3 <= 256) most_spans += U"x\u00a7l";
    // The loop stops at 85 groups of three, 255 code points, as another group would pass 256. This
    // letter is the 256th and takes the last bold code, which makes 85 + 1 = 86 spans.
    most_spans += U"y";
    texts.push_back(most_spans);  // 256 code points, 86 spans
    // Three more code points take the text to 259, just past the limit of 256, with one span more.
    texts.push_back(most_spans + U"\u00a7rz");
    for (const std::size_t size : {255u, 256u, 257u, 1000u}) {
        std::u32string text;
        for (std::size_t i = 0; text.size() < size; ++i) {
            text += i % 7 == 0 ? U"\u00a7a" : i % 5 == 0 ? U"\u00fc" : i % 11 == 0 ? U"\u0416\U0001f600" : U"word ";
        }
        // The last piece may overshoot the size, and cutting it here gives exactly 255, 256 or
        // 257. The loop ends only once the size is reached, so nothing is padded with NULs.
        text.resize(size);
        texts.push_back(text);
    }
    return texts;
}

INSTANTIATE_TEST_SUITE_P(LongTexts, EveryWidth, ::testing::ValuesIn(long_texts()));

// Short texts for the edges: empty, nothing but a section sign, a code at the end, capital codes,
// and section signs in a row, where "x" and three of them leave only "x" when stripped.
INSTANTIATE_TEST_SUITE_P(Texts, EveryWidth,
                         ::testing::Values(U"", U"\u00a7", U"plain", U"\u00a7cRed \u00a7lbold", U"ends with \u00a7",
                                           U"\u00a7\u00a7a", U"Caf\u00e9 \u00a7a\u00fcber", U"\u65e5\u00a7b\u8a9e\u00a7",
                                           U"\u00a7\u65e5x", U"a\u00a7\U0001f525b\U0001f525", U"\u00a7ka\u00a7Lb\u00a7Rc",
                                           U"x\u00a7\u00a7\u00a7"));

}  // namespace quarnel::code_points
