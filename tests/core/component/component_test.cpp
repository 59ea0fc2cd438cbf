#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/component/component.hpp"
#include "support/spans.hpp"

namespace quarnel {
namespace {

const TextColor kRed = TextColor::named(NamedColor::Red);
const TextColor kBlue = TextColor::named(NamedColor::Blue);
const TextColor kGray = TextColor::named(NamedColor::Gray);
constexpr Style kBold = StyleBit::Bold;
constexpr Style kItalic = StyleBit::Italic;
constexpr Style kBoldItalic = StyleBit::Bold | StyleBit::Italic;

TextColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TextColor::rgb_color({r, g, b}); }

Span span(std::string text, std::optional<TextColor> color = std::nullopt, Style style = {}) {
    return Span{std::move(text), color, style};
}

std::vector<Span> read_spans(const std::string& json) {
    auto result = try_parse_json_component(json);
    if (const auto* error = std::get_if<ParseError>(&result)) {
        ADD_FAILURE() << json << ": " << error->display();
        return {};
    }
    return test::to_vector(std::get<Quarnel>(result).spans());
}

std::string nested_arrays(int depth) { return std::string(depth, '[') + "\"x\"" + std::string(depth, ']'); }

struct ReadCase {
    std::string json;
    std::vector<Span> spans;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.json; }

class ComponentReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ComponentReader, YieldsSpans) { EXPECT_EQ(read_spans(GetParam().json), GetParam().spans) << GetParam().json; }

INSTANTIATE_TEST_SUITE_P(
    NonComponents, ComponentReader,
    ::testing::Values(ReadCase{"42", {}}, ReadCase{"true", {}}, ReadCase{"null", {}}, ReadCase{"{}", {}},
                      ReadCase{" \t\r\n[]\n", {}}, ReadCase{R"({"Text":"a"})", {}},
                      ReadCase{R"({"text":5,"translate":null,"extra":{"text":"x"}})", {}},
                      ReadCase{R"([1,null,{"text":""},[]])", {}}));

INSTANTIATE_TEST_SUITE_P(
    LegacyCodesInText, ComponentReader,
    ::testing::Values(ReadCase{"\"\u00a7cHi\"", {span("Hi", kRed)}},
                      ReadCase{"{\"text\":\"\u00a7lHi\"}", {span("\u00a7lHi")}},
                      ReadCase{"{\"text\":\"\u00a7c\",\"color\":\"blue\"}", {span("\u00a7c", kBlue)}},
                      ReadCase{"{\"text\":\"\u00a7cA\u00a7rB\",\"color\":\"blue\",\"italic\":true}",
                               {span("A", kRed, kItalic), span("B", kBlue, kItalic)}},
                      // A code adds a flag but never clears an inherited one.
                      ReadCase{"{\"text\":\"\u00a7lA\u00a7cB\u00a7oC\",\"italic\":true}",
                               {span("A", std::nullopt, kBoldItalic), span("B", kRed, kItalic), span("C", kRed, kItalic)}},
                      ReadCase{"{\"translate\":\"\u00a7cX\"}", {span("\u00a7cX")}},
                      ReadCase{"[\"\u00a7cA\",\"B\"]", {span("A", kRed), span("B")}},
                      // A text without a colour code is kept whole between the spans around it.
                      ReadCase{"[\"A\",\"\u00a7lB\u00a7\",\"\u00a7cC\"]",
                               {span("A"), span("\u00a7lB\u00a7"), span("C", kRed)}},
                      // A final lone sign stays in the last piece; a code character may be any
                      // character, in either case.
                      ReadCase{"{\"text\":\"\u00a7lA\u00a7cB\u00a7\"}", {span("A", std::nullopt, kBold), span("B\u00a7", kRed)}},
                      ReadCase{"\"\u00a7\u00e9A\u00a7Cb\"", {span("A"), span("b", kRed)}}));

INSTANTIATE_TEST_SUITE_P(
    Inheritance, ComponentReader,
    ::testing::Values(
        ReadCase{R"({"text":"A","bold":true,"extra":[{"text":"B","bold":false},"C"]})",
                 {span("A", std::nullopt, kBold), span("B"), span("C", std::nullopt, kBold)}},
        ReadCase{R"({"text":"A","color":"red","extra":[{"text":"B","color":"nope"}]})", {span("A", kRed), span("B", kRed)}},
        ReadCase{R"({"color":"red","extra":[{"text":"B","color":"#F00"},{"text":"C","color":""}]})",
                 {span("B", kRed), span("C", kRed)}},
        ReadCase{R"({"color":"red","extra":[["a",{"text":"b","color":"blue"}],"c"]})",
                 {span("a", kRed), span("b", kBlue), span("c", kRed)}},
        ReadCase{R"({"text":"a","color":"#ff0000"})", {span("a", rgb(255, 0, 0))}},
        ReadCase{R"({"text":"a","color":"RED"})", {span("a", kRed)}},
        ReadCase{R"({"text":"a","color":"Grey"})", {span("a", kGray)}},
        ReadCase{R"({"text":"a","bold":"true","italic":1,"color":5})", {span("a")}}));

INSTANTIATE_TEST_SUITE_P(
    MembersAndOrder, ComponentReader,
    ::testing::Values(ReadCase{R"({"text":"","color":"red"})", {}},
                      ReadCase{R"({"translate":"","color":"red"})", {span("", kRed)}},
                      ReadCase{R"({"translate":"chat.type.text","with":["x"]})", {span("chat.type.text")}},
                      ReadCase{R"({"extra":["c"],"translate":"b","text":"a"})", {span("a"), span("b"), span("c")}},
                      ReadCase{R"({"text":"a","text":"b"})", {span("b")}},
                      ReadCase{R"({"text":"a","text":5})", {}},
                      ReadCase{R"({"bold":true,"text":"a","bold":false})", {span("a")}},
                      ReadCase{nested_arrays(127), {span("x")}}));

// An object's members may come in any order and repeat: what counts is the last occurrence of
// each, whatever its kind, and the spans come out colour and flags first, then text, translate and
// extra, as if the object had been read whole before any of it was written.
INSTANTIATE_TEST_SUITE_P(
    MembersInAnyOrder, ComponentReader,
    ::testing::Values(
        ReadCase{R"({"extra":["b",{"text":"c","color":"blue"}],"color":"red","bold":true,"text":"a"})",
                 {span("a", kRed, kBold), span("b", kRed, kBold), span("c", kBlue, kBold)}},
        ReadCase{R"({"extra":[{"extra":["b"],"italic":true}],"bold":true})", {span("b", std::nullopt, kBoldItalic)}},
        ReadCase{R"({"extra":["a"],"extra":["b"]})", {span("b")}},
        ReadCase{R"({"extra":["a"],"extra":5})", {}},
        ReadCase{R"({"extra":["a"],"extra":{"text":"x"}})", {}},
        ReadCase{R"({"extra":"a","text":"b","extra":["c"]})", {span("b"), span("c")}},
        ReadCase{R"({"color":"red","text":"a","color":5})", {span("a")}},
        ReadCase{R"({"color":"red","color":"nope","text":"a"})", {span("a")}},
        ReadCase{R"({"color":"red","extra":[{"color":"nope","text":"a"}]})", {span("a", kRed)}},
        ReadCase{R"({"bold":true,"bold":"yes","text":"a"})", {span("a")}},
        ReadCase{R"({"bold":true,"extra":[{"bold":null,"text":"a"},{"bold":false,"text":"b"}]})",
                 {span("a", std::nullopt, kBold), span("b")}},
        ReadCase{R"({"text":{"text":"x"},"text":"a"})", {span("a")}},
        ReadCase{R"({"text":"a","text":["x"]})", {}},
        ReadCase{R"({"translate":"k","translate":[]})", {}},
        ReadCase{R"([["a",["b"]],"c",[[]]])", {span("a"), span("b"), span("c")}}));

// Keys and values with escapes are read decoded; strings that are only checked (events, unknown
// members) leave nothing behind, even when they hold escapes between kept ones.
INSTANTIATE_TEST_SUITE_P(
    EscapesAndSkippedValues, ComponentReader,
    ::testing::Values(
        ReadCase{R"({"\u0074ext":"a","c\u006flor":"r\u0065d"})", {span("a", kRed)}},
        ReadCase{R"({"text":"a\nb\u00e9","b\u006fld":true})", {span("a\nb\u00e9", std::nullopt, kBold)}},
        ReadCase{R"({"text":"\u00e9a","hoverEvent":{"value":"\u00e8\"\u00e8"},"x\u00e9":"\t","extra":["\u00e8b"]})",
                 {span("\u00e9a"), span("\u00e8b")}},
        ReadCase{R"({"hoverEvent":{"contents":{"text":"x","extra":["y"]}},"text":"a","clickEvent":[["z"]]})",
                 {span("a")}},
        ReadCase{R"({"with":[{"text":"x"}],"score":{"value":"1"},"keybind":"key.jump","text":"a"})", {span("a")}},
        ReadCase{"{\"clickEvent\":" + nested_arrays(126) + ",\"text\":\"a\"}", {span("a")}}));

// The reader straight into spans against the value tree and the walk over it: the same spans, or
// the same fault at the same position, wherever in the document the fault lies.
class StreamedRead : public ::testing::TestWithParam<std::string> {};

TEST_P(StreamedRead, AgreesWithTheTree) {
    const std::string& json = GetParam();
    const auto streamed = try_parse_json_component(json);
    const auto tree = read_json(json);
    if (const auto* fault = std::get_if<JsonFault>(&tree)) {
        ASSERT_TRUE(std::holds_alternative<ParseError>(streamed)) << json;
        EXPECT_EQ(std::get<ParseError>(streamed).message, fault->message()) << json;
        return;
    }
    ASSERT_TRUE(std::holds_alternative<Quarnel>(streamed)) << json;
    const auto walked = read_component(std::get<JsonDocument>(tree).root(), ComponentOptions{});
    EXPECT_EQ(std::get<Quarnel>(streamed).spans(), std::get<Quarnel>(walked).spans()) << json;
}

INSTANTIATE_TEST_SUITE_P(
    FaultsInsideSkippedValues, StreamedRead,
    ::testing::Values(R"({"hoverEvent":{"value":"\x"},"text":"a"})", R"({"clickEvent":[1,],"text":"a"})",
                      R"({"with":[01],"text":"a"})", R"({"extra":["a"],"text":"b")", R"({"color":"\ud800"})",
                      R"({"unknown":"\u00e9\uDC00"})", "{\"insertion\":\"\xC3\x28\",\"text\":\"a\"}",
                      "{\"x\xFF\":1}", R"({"hoverEvent":{"contents":{"text":"x" "extra":[]}}})",
                      R"({"text":"a","score":{"value":1e999}})", R"({"clickEvent":tru})",
                      "{\"clickEvent\":" + nested_arrays(127) + ",\"text\":\"a\"}",
                      "{\"extra\":" + nested_arrays(126) + "}", "{\"extra\":" + nested_arrays(127) + "}",
                      R"({"text":"a","color":"red","extra":[{"text":"b"},{"extra":["c"],"bold":true}]})",
                      "{\n\"text\" : \"a\",\n\"extra\" : [\n\"b\" ,\n{\"text\":\"c\"\n]}"));

// Keys that begin as a key components read, or are one cut short: read as any other key, with
// the faults of any other string where the document ends or breaks inside them.
INSTANTIATE_TEST_SUITE_P(
    KeysLikeComponentKeys, StreamedRead,
    ::testing::Values(R"({"textx":"a","tex":"b","text":"c"})", R"({"colors":"red","colo":"red","text":"a"})",
                      R"({"bold ":true,"bolder":true,"text":"a","italic":true})", R"({"t":"a","":"b","text":"c"})",
                      R"({"translate\":"a"})", R"({"extra\u0022":["a"]})", R"({"tex)", R"({"text)", R"({"text")",
                      R"({"text" "a"})", R"({"strikethrough)", R"({"underlined":true,"obfuscated":1,"text":"a"})",
                      "{\"bold\x01\":true}", "{\"text\":\"a\",\"strikethrough\"\n:\ntrue}"));

// Bytes vouched for as UTF-8 skip the decoding of each multi-byte sequence: the same spans and the
// same faults at the same positions as the checking read, with the sequences at every offset of
// the scanner's 16- and 8-byte blocks and next to every byte that ends a run.
class KnownUtf8Read : public ::testing::TestWithParam<std::string> {};

TEST_P(KnownUtf8Read, AgreesWithTheCheckedRead) {
    for (std::size_t pad = 0; pad < 17; ++pad) {
        const std::string json = std::string(pad, ' ') + GetParam();
        const auto checked = try_parse_json_component(json, false, JsonBytes::Unchecked);
        const auto known = try_parse_json_component(json, false, JsonBytes::KnownUtf8);
        if (const auto* fault = std::get_if<ParseError>(&checked)) {
            ASSERT_TRUE(std::holds_alternative<ParseError>(known)) << json;
            EXPECT_EQ(std::get<ParseError>(known), *fault) << json;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Quarnel>(known)) << json;
        EXPECT_EQ(std::get<Quarnel>(known).spans(), std::get<Quarnel>(checked).spans()) << json;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MultiByteText, KnownUtf8Read,
    ::testing::Values("\"caf\u00e9 \xC3\xA9\xE6\x97\xA5\xF0\x9F\x94\xA5 \xC2\xA7" "cred\"",
                      "{\"text\":\"\xE2\x9D\xA4\xE2\x9D\xA4\xE2\x9D\xA4\xE2\x9D\xA4\xE2\x9D\xA4\xE2\x9D\xA4\",\"color\":\"\xE2\x84\xAA" "old\"}",
                      "[\"\xC3\xA9\x01\"]", "[\"\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\n\"]",
                      "{\"\xC3\xA9\":\"\xC3\xA9\\" "q\"}", "{\"text\":\"\xD0\xBF\xD1\x80\xD0\xB8\\u00e9\xD0\xB2\\\"\xD0\xB5\"",
                      "[\"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5",
                      "\"\xC2\x80\xC2\x9F\xC2\xA0\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\x7F\x1F\""));

// A text is read for legacy codes only when it may hold a section sign: the sign at every offset
// of the scanner's 16- and 8-byte blocks and its byte tail, beside bytes that share one of its
// two bytes (U+00A0 leads with 0xC2, U+00E7 ends with 0xA7), written as they are or as escapes
// after others, read by both byte modes, give the spans of the tree walk.
TEST(SectionSignInText, EveryOffsetAgreesWithTheTree) {
    for (const std::string sign : {"\u00A7c", "\u00A0\u00A7c", "\u00E7\u00A7c", "\\u00a7c", "\\n\\u00E9\\u00A7c",
                                   "\\u00a0\\u00e7", "\u00A0", "\u00E7"}) {
        for (std::size_t before = 0; before < 34; ++before) {
            for (const std::size_t after : {0, 1, 7, 18}) {
                const std::string text = std::string(before, 'a') + sign + std::string(after, 'b');
                for (const std::string& json : {"\"" + text + "\"", "{\"text\":\"" + text + "\",\"color\":\"red\"}"}) {
                    const auto tree = read_component(std::get<JsonDocument>(read_json(json)).root(), ComponentOptions{});
                    for (const JsonBytes bytes : {JsonBytes::Unchecked, JsonBytes::KnownUtf8}) {
                        const auto streamed = try_parse_json_component(json, false, bytes);
                        ASSERT_TRUE(std::holds_alternative<Quarnel>(streamed)) << json;
                        EXPECT_EQ(std::get<Quarnel>(streamed).spans(), std::get<Quarnel>(tree).spans()) << json;
                    }
                }
            }
        }
    }
}

// The rule for a text with legacy codes, from what the legacy reader makes of it: its pieces,
// each inheriting the colour it lacks and every flag, when one of them has a colour of its own;
// otherwise the whole text as it stands.
std::vector<Span> inherited_by_rule(const std::string& text, std::optional<TextColor> color, Style style) {
    if (text.empty()) return {};
    const Quarnel parsed = Quarnel::parse(text);
    std::vector<Span> pieces = test::to_vector(parsed.spans());
    const bool any_color = std::any_of(pieces.begin(), pieces.end(), [](const Span& p) { return p.color.has_value(); });
    if (parsed.is_empty() || !any_color) return {span(text, color, style)};
    for (Span& piece : pieces) {
        if (!piece.color) piece.color = color;
        piece.style = piece.style | style;
    }
    return pieces;
}

// Texts of codes (colour, format, reset, unknown, upper case, multi-byte, doubled signs, a final
// sign, the sign raw and escaped) and plain characters, in every order up to a length, inherit as
// that rule says.
TEST(TextWithCodes, InheritsAsTheLegacyReaderRuleSays) {
    const std::vector<std::string> pieces = {"\u00a7", "\\u00a7", "a", "l", "r", "C", "x", " ", "\u00e9", "\u2764"};
    std::vector<std::string> texts = {""};  // every sequence of up to four pieces
    for (std::size_t first = 0, length = 0; length < 4; ++length) {
        const std::size_t last = texts.size();
        for (std::size_t i = first; i < last; ++i) {
            for (const std::string& piece : pieces) texts.push_back(texts[i] + piece);
        }
        first = last;
    }
    for (const std::string& text : texts) {
        const std::string json = "{\"text\":\"" + text + "\",\"color\":\"blue\",\"italic\":true}";
        const std::string quoted = "\"" + text + "\"";  // the document's strings are views of it
        const auto document = read_json(quoted);
        const std::string decoded(std::get<JsonDocument>(document).root().as_string());
        EXPECT_EQ(read_spans(json), inherited_by_rule(decoded, kBlue, kItalic)) << json;
    }
}

struct FaultCase {
    std::string json;
    std::string display;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.json; }

class ComponentReaderFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ComponentReaderFault, GivesParseError) {
    const auto result = try_parse_json_component(GetParam().json);
    ASSERT_TRUE(std::holds_alternative<ParseError>(result));
    EXPECT_EQ(std::get<ParseError>(result).display(), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ComponentReaderFault,
    ::testing::Values(FaultCase{"", "invalid JSON: EOF while parsing a value at line 1 column 0"},
                      FaultCase{"x", "invalid JSON: expected value at line 1 column 1"},
                      FaultCase{"{} x", "invalid JSON: trailing characters at line 1 column 4"},
                      FaultCase{R"({"text":"a"}})", "invalid JSON: trailing characters at line 1 column 13"},
                      FaultCase{"\u00a7cHi", "invalid JSON: expected value at line 1 column 1"},
                      FaultCase{nested_arrays(128), "invalid JSON: recursion limit exceeded at line 1 column 128"}));

struct WriteCase {
    std::vector<Span> spans;
    std::string json;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.json; }

class ComponentWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ComponentWriter, WritesExactText) { EXPECT_EQ(to_json(Quarnel(GetParam().spans).spans()), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Shapes, ComponentWriter,
    ::testing::Values(WriteCase{{}, R"({"text":""})"}, WriteCase{{span("")}, R"({"text":""})"},
                      WriteCase{{span("Hi", kRed, kBold)}, R"({"text":"Hi","color":"red","bold":true})"},
                      WriteCase{{span("A"), span("B")}, R"([{"text":""},{"text":"A"},{"text":"B"}])"},
                      WriteCase{{span("", kRed), span("x", std::nullopt, kBold)},
                                R"([{"text":""},{"text":"","color":"red"},{"text":"x","bold":true}])"}));

INSTANTIATE_TEST_SUITE_P(
    Members, ComponentWriter,
    ::testing::Values(
        WriteCase{{span("a\"b", rgb(255, 170, 0), (StyleBit::Italic | StyleBit::Obfuscated))},
                  R"({"text":"a\"b","color":"#ffaa00","italic":true,"obfuscated":true})"},
        WriteCase{{span("x", rgb(0, 10, 255))}, R"({"text":"x","color":"#000aff"})"},
        WriteCase{{span("x", rgb(255, 85, 85))}, R"({"text":"x","color":"#ff5555"})"},
        WriteCase{{span("x", TextColor::named(NamedColor::LightPurple),
                        (StyleBit::Bold | StyleBit::Italic | StyleBit::Underlined | StyleBit::Strikethrough | StyleBit::Obfuscated))},
                  R"({"text":"x","color":"light_purple","bold":true,"italic":true,"underlined":true,"strikethrough":true,"obfuscated":true})"},
        WriteCase{{span("x", std::nullopt, Style(StyleBit::Strikethrough))}, R"({"text":"x","strikethrough":true})"}));

INSTANTIATE_TEST_SUITE_P(
    Escaping, ComponentWriter,
    ::testing::Values(
        WriteCase{{span("\\ \" \n \t \r \b \f")}, R"({"text":"\\ \" \n \t \r \b \f"})"},
        WriteCase{{span(std::string("\x00\x01\x1b\x1f", 4))}, R"({"text":"\u0000\u0001\u001b\u001f"})"},
        WriteCase{{span("/ \x7f \u00a7c \u00e9 \U0001F600")}, "{\"text\":\"/ \x7f \u00a7c \u00e9 \U0001F600\"}"}));

TEST(ComponentWriter, SpanToJsonWritesOneObjectEvenInAList) {
    EXPECT_EQ(span_to_json(span("", kBlue).view()), R"({"text":"","color":"blue"})");
}

class ComponentRoundTrip : public ::testing::TestWithParam<std::vector<Span>> {};

TEST_P(ComponentRoundTrip, ReadsBackTheSameSpans) {
    const std::string json = to_json(Quarnel(GetParam()).spans());
    EXPECT_EQ(read_spans(json), GetParam()) << json;
}

INSTANTIATE_TEST_SUITE_P(
    Spans, ComponentRoundTrip,
    ::testing::Values(std::vector<Span>{span("only", rgb(1, 2, 3), kBoldItalic)},
                      std::vector<Span>{span("a", kRed), span("b"), span("c", kRed, kBold), span("d", rgb(255, 85, 85))},
                      std::vector<Span>{span(std::string("\\\"\n\t\r\b\f\x01\x1f/", 11), kBlue)},
                      std::vector<Span>{span("\u00a7lbold codes stay text"), span("trailing \u00a7c")},
                      std::vector<Span>{span("\u00e9\u65e5\U0001F600", TextColor::named(NamedColor::DarkAqua),
                                             (StyleBit::Underlined | StyleBit::Obfuscated))}));

TEST(ComponentRoundTrip, EmptyTextsVanishAndColourCodesResplit) {
    const std::vector<Span> written{span("", kRed), span("x\u00a7cy", kBlue, kItalic), span("z")};
    EXPECT_EQ(read_spans(to_json(Quarnel(written).spans())), (std::vector<Span>{span("x", kBlue, kItalic), span("y", kRed, kItalic), span("z")}));
}

}  // namespace
}  // namespace quarnel
