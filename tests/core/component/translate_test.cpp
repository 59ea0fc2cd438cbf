/*
 * Checks how components are rendered once a translation table is supplied, and how a JSON tree can
 * be built by hand instead of read from text. Most cases go one way: JSON text is read into a
 * document, the document's root is walked with a set of options, and the resulting spans are
 * compared with a written list. The later tests measure the limit on translated text by its exact
 * arithmetic, collect the keys a document refers to, and hold the tree builder to the same result
 * and depth limit as the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/component/component.hpp"
#include "core/component/json_builder.hpp"
#include "core/component/translate.hpp"
#include "core/base/utf8.hpp"
#include "support/spans.hpp"

namespace quarnel {
namespace {

using namespace test;

// The formats cover each placeholder form: %s takes the next argument, %2$s names one by position,
// %% gives a percent sign, and %d stays as literal text. "key.jump" is there for the keybind
// cases, which look names up in this same table.
TranslationTable sample_table() {
    TranslationTable table;
    table.add("chat.type.text", "<%s> %s");
    table.add("swap", "%2$s then %1$s");
    table.add("twice", "%1$s%1$s");
    table.add("percent", "100%% sure, %d");
    table.add("coded", "\u00A7cred %s");
    table.add("plain", "Just text");
    table.add("key.jump", "Space");
    return table;
}

using ReadResult = std::variant<Quarnel, TranslationLimitError>;

// Malformed JSON is reported with ADD_FAILURE because the ASSERT macros need a function returning
// void. The empty component returned then lets the calling test carry on, already marked as
// failed.
ReadResult read_with(const std::string& json, const ComponentOptions& options) {
    auto document = read_json(json);
    if (std::holds_alternative<JsonFault>(document)) {
        ADD_FAILURE() << json << ": " << std::get<JsonFault>(document).message();
        return Quarnel{};
    }
    // The document ends with this function, and its strings can be views into json, so callers get
    // only the finished result.
    return read_component(std::get<JsonDocument>(document).root(), options);
}

// A limit error gives an empty list, which would equal the expectation of a case that shows
// nothing; the added failure is what still makes such a case fail.
std::vector<Span> spans_of(const ReadResult& result) {
    if (!std::holds_alternative<Quarnel>(result)) {
        ADD_FAILURE() << "the read failed: " << TranslationLimitError::message;
        return {};
    }
    return to_vector(std::get<Quarnel>(result).spans());
}

struct TranslateCase {
    std::string json;
    std::vector<Span> spans;
};
void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.json; }

class Translations : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translations, FormatTheirArguments) {
    const TranslationTable table = sample_table();
    EXPECT_EQ(spans_of(read_with(GetParam().json, ComponentOptions{&table, false})), GetParam().spans);
}

// Neighbouring spans of equal style stay separate, so "twice" with "ab" gives two spans, not one
// "abab". An argument that shows nothing leaves no span behind: in "swap" with 1 and null, only "
// then " remains.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Translations,
    ::testing::Values(
        TranslateCase{R"({"translate":"chat.type.text","with":[{"text":"Steve","color":"gold"},"hello"]})",
                      {span("<"), span("Steve", kGold), span("> "), span("hello")}},
        TranslateCase{R"({"translate":"swap","with":["a","b"]})", {span("b"), span(" then "), span("a")}},
        TranslateCase{R"({"translate":"twice","with":["ab"]})", {span("ab"), span("ab")}},
        TranslateCase{R"({"translate":"percent"})", {span("100% sure, %d")}},
        // Missing arguments are empty; a "with" that is not an array gives none.
        TranslateCase{R"({"translate":"chat.type.text","with":["x"]})", {span("<"), span("x"), span("> ")}},
        TranslateCase{R"({"translate":"chat.type.text","with":"x"})", {span("<"), span("> ")}},
        TranslateCase{R"({"translate":"swap","with":[1,null]})", {span(" then ")}},
        // Arguments are components, translated in turn.
        TranslateCase{R"({"translate":"chat.type.text","with":[{"translate":"plain"},{"translate":"swap","with":["1","2"]}]})",
                      {span("<"), span("Just text"), span("> "), span("2"), span(" then "), span("1")}},
        TranslateCase{R"({"translate":"plain","with":["unused"],"extra":["!"]})", {span("Just text"), span("!")}}));

// Arguments start from the translated component's style and override it field by field: "S"
// replaces gray with gold but stays bold, while "m" keeps gray and turns bold off. In the second
// case the red code colours only the format's own text; "x" inherits the italic but not the red.
INSTANTIATE_TEST_SUITE_P(
    Inheritance, Translations,
    ::testing::Values(
        TranslateCase{R"({"translate":"chat.type.text","color":"gray","bold":true,"with":[{"text":"S","color":"gold"},{"text":"m","italic":true,"bold":false}]})",
                      {span("<", kGray, kBold), span("S", kGold, kBold), span("> ", kGray, kBold),
                       span("m", kGray, kItalic)}},
        // The format's own text is read as a component text: its codes colour it.
        TranslateCase{R"({"translate":"coded","with":["x"],"italic":true})",
                      {span("red ", kRed, kItalic), span("x", std::nullopt, kItalic)}}));

// The lookup order is the table, then a fallback that is a string, then the key itself. A fallback
// is formatted like a table entry, so "Hi %s" takes its argument.
INSTANTIATE_TEST_SUITE_P(
    MissingKeys, Translations,
    ::testing::Values(
        TranslateCase{R"({"translate":"nope","with":["x"]})", {span("nope")}},
        TranslateCase{R"({"translate":"nope","fallback":"Hi %s","with":["x"]})", {span("Hi "), span("x")}},
        TranslateCase{R"({"translate":"nope","fallback":5})", {span("nope")}},
        TranslateCase{R"({"translate":"plain","fallback":"unused"})", {span("Just text")}},
        TranslateCase{R"({"translate":""})", {span("")}}));

// A score shows its value only when that value is a string, so the number 12 gives nothing. A
// keybind missing from the table shows its own name. One object may hold several contents, and
// they are all shown ahead of its "extra".
INSTANTIATE_TEST_SUITE_P(
    RunTimeContents, Translations,
    ::testing::Values(
        TranslateCase{R"({"score":{"name":"@p","objective":"kills","value":"12"},"color":"red"})", {span("12", kRed)}},
        TranslateCase{R"({"score":{"name":"@p","objective":"kills"}})", {}},
        TranslateCase{R"({"score":{"value":12}})", {}},
        TranslateCase{R"({"keybind":"key.jump"})", {span("Space")}},
        TranslateCase{R"({"keybind":"key.sneak"})", {span("key.sneak")}},
        TranslateCase{R"({"selector":"@a","nbt":"x"})", {}},
        TranslateCase{R"({"text":"a","translate":"plain","keybind":"key.jump","extra":["b"]})",
                      {span("a"), span("Just text"), span("Space"), span("b")}}));

TEST(Translations, WithoutATableNothingChanges) {
    for (const char* json : {R"({"translate":"chat.type.text","with":["a","b"],"fallback":"f"})",
                             R"({"score":{"value":"12"}})", R"({"keybind":"key.jump"})",
                             R"(["a",{"text":"\u00A7lb","color":"red"}])"}) {
        auto plain = try_parse_json_component(json);
        ASSERT_TRUE(std::holds_alternative<Quarnel>(plain));
        // The expectation comes from the direct parser, not a written list, so this checks that
        // the two paths agree.
        EXPECT_EQ(spans_of(read_with(json, ComponentOptions{})), std::get<Quarnel>(plain).spans()) << json;
    }
}

// The table pointer is set although the table has no entries, so each lookup misses and the names
// themselves are shown.
TEST(Translations, AnEmptyTableFillsInScoresAndKeybinds) {
    const TranslationTable empty;
    EXPECT_EQ(spans_of(read_with(R"([{"score":{"value":"3"}},{"keybind":"key.jump"},{"translate":"k"}])",
                                 ComponentOptions{&empty, false})),
              (std::vector<Span>{span("3"), span("key.jump"), span("k")}));
}

// The code inside the first argument adds bold to the inherited gold and ends with that argument:
// the "> " after it is gold alone.
TEST(Translations, GameCodesApplyToTranslatedText) {
    const TranslationTable table = sample_table();
    EXPECT_EQ(spans_of(read_with(R"({"translate":"chat.type.text","with":["\u00A7lS","m"],"color":"gold"})",
                                 ComponentOptions{&table, true})),
              (std::vector<Span>{span("<", kGold), span("S", kGold, kBold), span("> ", kGold), span("m", kGold)}));
}

// An argument referred to four times, nested ten deep, would be 4^10 copies.
std::string translate_bomb(int depth) {
    std::string json = R"("xxxxxxxxxx")";
    for (int i = 0; i < depth; ++i) json = R"({"translate":"four","with":[)" + json + "]}";
    return json;
}

TEST(TranslationLimit, StopsRepeatedArgumentsPastTheLimit) {
    TranslationTable table;
    table.add("four", "%1$s%1$s%1$s%1$s");
    // Five levels give 4^5 = 1,024 copies of ten characters, 10,240 in all; ten levels would give
    // 10,485,760.
    EXPECT_EQ(utf8::count(std::get<Quarnel>(read_with(translate_bomb(5), ComponentOptions{&table, false})).plain_text()),
              10u * 1024u);
    EXPECT_TRUE(std::holds_alternative<TranslationLimitError>(read_with(translate_bomb(10), ComponentOptions{&table, false})));
}

TEST(TranslationLimit, CountsTranslatedFormatsAndMovesSingleUses) {
    TranslationTable table;
    table.add("big", std::string(600'000, 'a'));
    table.add("one", "%s");
    // Two uses of a 600,000-character format pass the limit.
    EXPECT_TRUE(std::holds_alternative<TranslationLimitError>(
        read_with(R"([{"translate":"big"},{"translate":"big"}])", ComponentOptions{&table, false})));
    // One use, handed through sixty single references, costs nothing more.
    std::string nested = R"({"translate":"big"})";
    // Each wrapping adds an object and an array, so sixty make 121 levels with the innermost
    // object, within the 127 the reader accepts. The sixty "%s" formats add only 120 characters to
    // the 600,000.
    for (int i = 0; i < 60; ++i) nested = R"({"translate":"one","with":[)" + nested + "]}";
    EXPECT_EQ(std::get<Quarnel>(read_with(nested, ComponentOptions{&table, false})).plain_text().size(), 600'000u);
}

// The format refers to a ninth argument that is never given, so nothing is shown, yet each use
// counts 4,000 characters. 250 uses come to exactly 1,000,000 and are accepted, which fixes the
// limit as inclusive.
TEST(TranslationLimit, CountsEachUseOfAFormatInFull) {
    TranslationTable table;
    std::string references;
    for (int i = 0; i < 1000; ++i) references += "%9$s";  // 4,000 characters that show nothing
    table.add("empty", references);
    std::string json = "[";
    for (int i = 0; i < 250; ++i) json += R"({"translate":"empty"},)";
    // The closing "1" only absorbs the trailing comma.
    EXPECT_TRUE(std::holds_alternative<Quarnel>(read_with(json + "1]", ComponentOptions{&table, false})));
    json += R"({"translate":"empty"},)";  // the 251st use passes 1,000,000
    EXPECT_TRUE(std::holds_alternative<TranslationLimitError>(read_with(json + "1]", ComponentOptions{&table, false})));
}

// Keys are gathered through "with", "extra" and nested arrays, and keybind names count as keys.
// The repeated "a" is listed once, the non-string keybind is skipped, and "hoverEvent" is not
// entered.
TEST(TranslationKeys, ListsEveryReachableKeyOnce) {
    auto document = read_json(R"({"translate":"a","with":[{"translate":"b"},{"keybind":"c"}],)"
                              R"("extra":[[{"translate":"a"}],{"keybind":5}],"hoverEvent":{"translate":"hidden"}})");
    std::vector<std::string_view> keys = translation_keys(std::get<JsonDocument>(document).root());
    // Sorting keeps the test independent of the order in which keys are found.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(JsonTreeBuilder, BuildsTheTreeTheReaderReads) {
    JsonTreeBuilder builder;
    ASSERT_TRUE(builder.open_object());
    builder.key("text");
    builder.string("A");
    builder.key("bold");
    builder.boolean(true);
    builder.key("extra");
    ASSERT_TRUE(builder.open_array());
    builder.string("\u00A7cB");
    builder.number();
    builder.null();
    ASSERT_TRUE(builder.open_object());
    builder.key("text");
    builder.string("C");
    builder.key("italic");
    builder.boolean(true);
    // The three closes end, in turn, the inner object, the "extra" array and the root, which
    // brings the depth back to zero before finish() consumes the builder.
    builder.close();
    builder.close();
    builder.close();
    EXPECT_EQ(builder.depth(), 0u);
    const JsonDocument built = std::move(builder).finish();
    const auto walked = read_component(built.root(), ComponentOptions{});
    ASSERT_TRUE(std::holds_alternative<Quarnel>(walked));
    const SpanRange spans = std::get<Quarnel>(walked).spans();
    auto parsed = try_parse_json_component(R"({"text":"A","bold":true,"extra":["\u00A7cB",1,null,{"text":"C","italic":true}]})");
    EXPECT_EQ(spans, std::get<Quarnel>(parsed).spans());
    // Comparing with written spans as well catches a mistake that both paths might share.
    EXPECT_EQ(spans, (std::vector<Span>{span("A", std::nullopt, kBold), span("B", kRed, kBold),
                                        span("C", std::nullopt, kBoldItalic)}));
}

// Both kinds of container are refused at the limit, and a refused open leaves the depth as it was.
TEST(JsonTreeBuilder, RefusesTheLevelPastTheReadersLimit) {
    JsonTreeBuilder builder;
    for (int i = 0; i < kJsonMaxDepth; ++i) ASSERT_TRUE(builder.open_array());
    EXPECT_FALSE(builder.open_object());
    EXPECT_FALSE(builder.open_array());
    EXPECT_EQ(builder.depth(), static_cast<std::size_t>(kJsonMaxDepth));
}

}  // namespace
}  // namespace quarnel
