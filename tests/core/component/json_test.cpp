#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/component/component.hpp"
#include "core/component/json.hpp"
#include "core/base/utf8.hpp"

#ifndef QUARNEL_TEST_DATA_DIR
#define QUARNEL_TEST_DATA_DIR "tests/data"
#endif

namespace quarnel {
namespace {

// "OK", or the fault message.
std::string outcome(std::string_view text) {
    const auto result = read_json(text);
    if (const auto* fault = std::get_if<JsonFault>(&result)) return fault->message();
    return "OK";
}

// The table's inputs are JSON string literals as Python writes them (ASCII only, astral characters
// as surrogate pairs). Decoded here independently of the reader under test.
std::string decode_literal(std::string_view literal) {
    std::string out;
    const auto hex4 = [&](std::size_t at) { return static_cast<char32_t>(std::stoul(std::string(literal.substr(at, 4)), nullptr, 16)); };
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] != '\\') {
            out.push_back(literal[i]);
            continue;
        }
        const char e = literal[++i];
        if (e == 'u') {
            char32_t c = hex4(i + 1);
            i += 4;
            if (c >= 0xD800 && c <= 0xDBFF && literal.substr(i + 1, 2) == "\\u") {
                c = 0x10000 + ((c - 0xD800) << 10) + (hex4(i + 3) - 0xDC00);
                i += 6;
            }
            utf8::append(out, c);
        } else {
            const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
            out.push_back(to[from.find(e)]);
        }
    }
    return out;
}

struct FaultRow {
    std::string id;
    std::string input;
    std::string expected;
};

constexpr const char* kFaultTable = QUARNEL_TEST_DATA_DIR "/json-faults.tsv";

// The rows of the table; a line that is not three tab-separated fields fails the test.
std::vector<FaultRow> load_fault_table(std::istream& file) {
    std::vector<FaultRow> rows;
    std::string line;
    std::getline(file, line);  // header
    for (std::size_t number = 2; std::getline(file, line); ++number) {
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos) {
            ADD_FAILURE() << kFaultTable << ":" << number << ": not three tab-separated fields";
            continue;
        }
        rows.push_back({line.substr(0, tab1), decode_literal(line.substr(tab1 + 1, tab2 - tab1 - 1)), line.substr(tab2 + 1)});
    }
    return rows;
}

// The row's input with `pad` spaces just past the character where the reader stops, where
// they change neither the outcome nor its position but give the block scans a whole block or
// more after the fault; past the end of a document that reads. A document whose fault is its end
// has no such place: it is left as it is.
std::string padded(const FaultRow& row, std::size_t pad) {
    if (pad == 0 || row.expected.starts_with("EOF while parsing")) return row.input;
    if (row.expected == "OK") return row.input + std::string(pad, ' ');
    const std::size_t at = row.expected.rfind(" at line ");
    unsigned line = 0;
    std::size_t column = 0;
    if (at == std::string::npos || std::sscanf(row.expected.c_str() + at, " at line %u column %zu", &line, &column) != 2) {
        ADD_FAILURE() << "row " << row.id << ": no position in " << row.expected;
        return row.input;
    }
    std::size_t stop = 0;  // the start of the fault's line
    for (unsigned l = 1; l < line; ++l) stop = row.input.find('\n', stop) + 1;
    stop += column;
    if (stop > row.input.size()) {
        ADD_FAILURE() << "row " << row.id << ": the position lies past the input";
        return row.input;
    }
    // The rest of the character it stopped in, so that the input stays UTF-8.
    while (stop < row.input.size() && (static_cast<unsigned char>(row.input[stop]) & 0xC0) == 0x80) ++stop;
    return row.input.substr(0, stop) + std::string(pad, ' ') + row.input.substr(stop);
}

// Every way into the reader: the value tree, and the reader straight into spans over bytes it
// checks and over bytes vouched for as UTF-8. Each gives "OK" or the fault message.
struct ReaderMode {
    const char* name;
    std::string (*outcome)(std::string_view);
};
template <JsonBytes kBytes>
std::string streamed_outcome(std::string_view text) {
    const auto result = try_parse_json_component(text, false, kBytes);
    if (const auto* error = std::get_if<ParseError>(&result)) return error->message;
    return "OK";
}
void PrintTo(const ReaderMode& mode, std::ostream* os) { *os << mode.name; }
constexpr ReaderMode kReaderModes[] = {
    {"tree", outcome},
    {"streamed", streamed_outcome<JsonBytes::Unchecked>},
    {"streamed_known_utf8", streamed_outcome<JsonBytes::KnownUtf8>},
};

class JsonFaultTable : public ::testing::TestWithParam<std::tuple<ReaderMode, std::size_t>> {};

// The table as it stands, where most faults lie in the input's last sixteen bytes and so are found
// byte by byte, and with 16 and 40 bytes after each fault, where the block scans find it.
TEST_P(JsonFaultTable, EveryDocumentGivesItsExactOutcome) {
    const auto& [mode, pad] = GetParam();
    std::ifstream file(kFaultTable, std::ios::binary);
    ASSERT_TRUE(file.is_open()) << kFaultTable << " cannot be read";
    const std::vector<FaultRow> rows = load_fault_table(file);
    ASSERT_FALSE(rows.empty()) << kFaultTable << " holds no rows";
    for (const FaultRow& row : rows) EXPECT_EQ(mode.outcome(padded(row, pad)), row.expected) << "row " << row.id;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, JsonFaultTable,
                         ::testing::Combine(::testing::ValuesIn(kReaderModes), ::testing::Values(0, 16, 40)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_padded" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The digit 1 and `zeros` zeros: 10^zeros written out.
std::string one_followed_by_zeros(std::size_t zeros) {
    std::string digits(zeros + 1, '0');
    digits.front() = '1';
    return digits;
}

std::string nested(std::string_view open, int depth, std::string_view inner, std::string_view close) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

struct OutcomeCase {
    std::string input;
    std::string expected;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.input.substr(0, 40) << " -> " << c.expected; }

class JsonOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(JsonOutcome, Matches) { EXPECT_EQ(outcome(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Depth, JsonOutcome,
    ::testing::Values(OutcomeCase{nested("[", 127, "\"x\"", "]"), "OK"},
                      OutcomeCase{nested("[", 128, "\"x\"", "]"), "recursion limit exceeded at line 1 column 128"},
                      OutcomeCase{nested("{\"a\":", 127, "1", "}"), "OK"},
                      OutcomeCase{nested("{\"a\":", 128, "1", "}"), "recursion limit exceeded at line 1 column 636"},
                      OutcomeCase{std::string(100000, '['), "recursion limit exceeded at line 1 column 128"},
                      OutcomeCase{nested("{\"a\":[", 50000, "", ""), "recursion limit exceeded at line 1 column 384"},
                      OutcomeCase{std::string(100000, ']'), "expected value at line 1 column 1"}));

// Finite means representable once correctly rounded; the mantissa's magnitude and the exponent
// combine, however the digits are split around the point.
INSTANTIATE_TEST_SUITE_P(
    NumberRange, JsonOutcome,
    ::testing::Values(OutcomeCase{"1.7976931348623158e308", "OK"},
                      OutcomeCase{"-1.7976931348623159e308", "number out of range at line 1 column 23"},
                      OutcomeCase{"-1e309", "number out of range at line 1 column 6"},
                      OutcomeCase{"0.001e311", "OK"},
                      OutcomeCase{"0.01e311", "number out of range at line 1 column 8"},
                      OutcomeCase{one_followed_by_zeros(308), "OK"},
                      OutcomeCase{one_followed_by_zeros(309).append("e-2"), "OK"},
                      OutcomeCase{"0e99999999999", "OK"},
                      OutcomeCase{"0.000e400", "OK"},
                      OutcomeCase{"1e-400", "OK"},
                      OutcomeCase{"5e-99999999999", "OK"},
                      OutcomeCase{"[1E2147483647]", "number out of range at line 1 column 13"},
                      OutcomeCase{"-", "EOF while parsing a value at line 1 column 1"},
                      OutcomeCase{"1.5e", "EOF while parsing a value at line 1 column 4"}));

// Input that is not UTF-8 (the binding layer never passes any, but the reader must not care).
INSTANTIATE_TEST_SUITE_P(
    MalformedUtf8, JsonOutcome,
    ::testing::Values(OutcomeCase{"\"a\xff\"", "invalid unicode code point at line 1 column 4"},
                      OutcomeCase{"[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 6"},
                      OutcomeCase{"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
                      OutcomeCase{"\"\xc3", "EOF while parsing a string at line 1 column 2"},
                      OutcomeCase{"\"\xe2\x82\n\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
                      OutcomeCase{"\xff", "expected value at line 1 column 1"}));

JsonValue root_of(const std::variant<JsonDocument, JsonFault>& result) { return std::get<JsonDocument>(result).root(); }

struct StringCase {
    std::string input;
    std::string decoded;
};
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.input; }

class JsonStringDecoding : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringDecoding, DecodesEveryEscape) {
    const auto result = read_json(GetParam().input);
    ASSERT_TRUE(std::holds_alternative<JsonDocument>(result)) << outcome(GetParam().input);
    EXPECT_EQ(root_of(result).kind(), JsonKind::String);
    EXPECT_EQ(root_of(result).as_string(), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringDecoding,
    ::testing::Values(StringCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
                      StringCase{R"("a\u00e9b\u65E5")", "a\u00e9b\u65e5"},
                      StringCase{R"("\ud83d\ude00\uD83D\uDE00")", "\U0001F600\U0001F600"},
                      StringCase{R"("\udbff\udfff")", "\U0010FFFF"},
                      StringCase{R"("\u0000")", std::string(1, '\0')},
                      StringCase{"\"\u00a7c\x7f\u2028\"", "\u00a7c\x7f\u2028"},
                      StringCase{R"("")", ""}));

// Strings are scanned eight bytes at a time: every byte that ends a plain run must be found at
// every position within a word and across the end of one.
TEST(JsonStringScan, FindsEveryStopByteAtEveryPosition) {
    for (std::size_t before = 0; before < 20; ++before) {
        const std::string plain(before, 'a');
        const std::string after(11, 'b');
        const std::string column = std::to_string(before + 3);
        SCOPED_TRACE(before);
        EXPECT_EQ(outcome("\"" + plain + "\"" + after), "trailing characters at line 1 column " + column);
        EXPECT_EQ(outcome("\"" + plain + "\x1f" + after + "\""),
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                      std::to_string(before + 2));
        EXPECT_EQ(root_of(read_json("\"" + plain + "\\n" + after + "\"")).as_string(), plain + "\n" + after);
        EXPECT_EQ(root_of(read_json("\"" + plain + "\u00e9" + after + "\"")).as_string(), plain + "\u00e9" + after);
        EXPECT_EQ(outcome("\"" + plain + "\xff" + after + "\""),
                  "invalid unicode code point at line 1 column " + std::to_string(before + 14));
        EXPECT_EQ(outcome("\"" + plain + after), "EOF while parsing a string at line 1 column " + std::to_string(before + 12));
    }
}

TEST(JsonDocumentTree, StringWithoutEscapesIsAViewOfTheInput) {
    const std::string input = R"(["plain", "esc\n"])";
    const auto result = read_json(input);
    std::vector<std::string_view> texts;
    for (const JsonValue element : root_of(result).elements()) texts.push_back(element.as_string());
    ASSERT_EQ(texts, (std::vector<std::string_view>{"plain", "esc\n"}));
    EXPECT_EQ(texts[0].data(), input.data() + 2);
}

TEST(JsonDocumentTree, MembersInSourceOrderWithEveryRepeatedKey) {
    const std::string input = R"({"a":[1,{"x":null},"s"],"b":"one","a":false,"b":"two","\u0062":"three"})";
    const auto result = read_json(input);
    const JsonValue root = root_of(result);
    ASSERT_EQ(root.kind(), JsonKind::Object);

    std::vector<std::string_view> keys;
    for (const JsonMember member : root.members()) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"a", "b", "a", "b", "b"}));

    std::vector<std::string_view> values;
    std::vector<JsonKind> kinds;
    for (const JsonMember member : root.members()) {
        values.push_back(member.value.as_string());
        kinds.push_back(member.value.kind());
    }
    EXPECT_EQ(kinds, (std::vector<JsonKind>{JsonKind::Array, JsonKind::String, JsonKind::Boolean, JsonKind::String,
                                            JsonKind::String}));
    EXPECT_EQ(values, (std::vector<std::string_view>{"", "one", "", "two", "three"}));
    EXPECT_TRUE(root.elements().begin() == root.elements().end());  // an object has no elements
}

TEST(JsonDocumentTree, ElementsInOrderSkippingNestedValues) {
    const auto result = read_json(R"([[1,[2]],{"x":[3],"y":true},"s",-4.5,null])");
    std::vector<JsonKind> kinds;
    for (const JsonValue element : root_of(result).elements()) kinds.push_back(element.kind());
    EXPECT_EQ(kinds, (std::vector<JsonKind>{JsonKind::Array, JsonKind::Object, JsonKind::String, JsonKind::Number, JsonKind::Null}));

    const JsonValue object = *++root_of(result).elements().begin();
    std::vector<std::string_view> keys;
    for (const JsonMember member : object.members()) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"x", "y"}));  // the array inside "x" is passed over
    const JsonMember y = *++object.members().begin();
    EXPECT_TRUE(y.value.as_bool());
    EXPECT_EQ(y.value.as_string(), "");
    EXPECT_TRUE(root_of(result).members().begin() == root_of(result).members().end());  // not an object
}

TEST(JsonDocumentTree, NumberKeepsItsSourceText) {
    const auto result = read_json(" -12.5e3 ");
    const JsonValue root = root_of(result);
    EXPECT_EQ(root.kind(), JsonKind::Number);
    EXPECT_EQ(root.as_string(), "-12.5e3");
    EXPECT_TRUE(root.members().begin() == root.members().end());
}

}  // namespace
}  // namespace quarnel
