#pragma once
// JSON text components: reading a component tree into spans, and writing spans as a component.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/text/color.hpp"
#include "core/component/json.hpp"
#include "core/text/text.hpp"

namespace quarnel {

// Why a document is not a component: its JSON syntax fault.
struct ParseError {
    std::string message;  // reason and position, e.g. "expected value at line 1 column 1"

    // The form users see: "invalid JSON: " followed by the message.
    std::string display() const { return "invalid JSON: " + message; }
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Reads a whole JSON document as a text component (an object, an array of components or a bare
// string) into a new Quarnel. Any valid JSON is accepted; values that are not components yield no
// spans, so the result may be empty. A syntax fault gives a ParseError and no partial result.
//
// The document is read straight into spans: no value tree is built, and values no component
// reads (events, unknown members) are only checked. The faults, their texts and positions, are
// those of read_json.
std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text);
// The same, the texts read with the game's code rules when `game_codes` is set (as a read with
// ComponentOptions{nullptr, true}).
std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text, bool game_codes);

// What the caller knows of a document's bytes.
enum class JsonBytes : std::uint8_t {
    Unchecked,  // anything: malformed UTF-8 is a fault
    KnownUtf8,  // well-formed UTF-8 (made from code points without surrogates), not checked again
};
// The same read, the bytes as the caller vouches for them: for known UTF-8 the result is that of
// the unchecked read, without its decoding of every multi-byte sequence.
std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text, bool game_codes, JsonBytes bytes);

class TranslationTable;

// What a read may do beyond the rules above.
struct ComponentOptions {
    // When given (even empty), a "translate" component whose key it holds shows its formatted
    // string, one whose key it lacks shows its "fallback" string formatted when there is one, a
    // "score" with a "value" shows that value and a "keybind" its key's translation, else the key.
    // Without it a "translate" shows its key, and "score" and "keybind" show nothing.
    const TranslationTable* translations = nullptr;
    // Read the legacy codes inside texts as the game applies them when it draws
    // (push_text_as_drawn) rather than by push_text_with_inheritance.
    bool game_codes = false;
};

// One read with options, and how much translations have added to it so far.
struct ComponentRead {
    ComponentOptions options;
    std::size_t translated_chars = 0;
    // Set once translations would add more than kMaxTranslatedChars; the read's spans are then
    // incomplete and no more text is translated.
    bool over_limit = false;
};

// The most that translations may add to one read, counted in characters: each use of a format (in
// full, its references included) and of a keybind's translation, and every copy of an argument
// that a format refers to more than once, each span of the copy counting as a character more
// (an empty span too) and the reference as one. Past it the read fails, so that arguments
// repeated inside arguments cannot grow the result, nor the work, without bound: the spans of a
// read are at most its document's plus this many.
inline constexpr std::size_t kMaxTranslatedChars = 1'000'000;

// Why a read with translations failed.
struct TranslationLimitError {
    static constexpr std::string_view message = "translated text exceeds the limit of 1000000 characters";
};

// Reads a component tree with options. Without translations it cannot fail; with them it fails
// when they would add more than kMaxTranslatedChars of text. Default options give the spans of
// try_parse_json_component.
std::variant<Quarnel, TranslationLimitError> read_component(const JsonValue& root, const ComponentOptions& options);

// Appends the spans of one component text by the rule the options choose.
void push_component_text(std::string_view text, std::optional<TextColor> color, Style style,
                         SpanStore& spans, const ComponentOptions& options);

// Appends the spans of one "text" value (or bare string component): the text is read with legacy
// codes only when those give it a colour somewhere; otherwise it is kept whole, codes included.
void push_text_with_inheritance(std::string_view text, std::optional<TextColor> color, Style style,
                                SpanStore& spans);
// The same over a colour and flags packed as the spans keep them.
void append_with_inheritance(std::string_view text, PackedColor color, std::uint8_t style, SpanStore& spans);

// Appends `text` as a JSON string, quotes included: a backslash, a double quote and every character
// below U+0020 escaped (\n and the like where JSON has a short form, else \u00XX in lower case),
// everything else as it is.
void append_json_string(std::string& out, std::string_view text);
// The compact component object of one span: "text" always, then "color" when present (a name for a
// named colour, "#rrggbb" in lower case for RGB), then each flag that is set, as true.
std::string span_to_json(const SpanView& span);

// The document for a span list: {"text":""} for none, the span's object alone for one, and for
// more an array led by {"text":""} so that no span becomes the parent of the others.
std::string to_json(SpanRange spans);

}  // namespace quarnel
