#pragma once
// JSON text components: reading a component tree into spans, and writing spans as a component.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/color.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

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
std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text);

// Appends to `spans` the spans that one component value yields, with the colour and style it
// inherits from its parent (none and plain at the root). Recursion follows the tree, whose depth
// the reader bounds at kJsonMaxDepth.
void extract_spans(const JsonValue& value, std::optional<TextColor> color, Style style, std::vector<Span>& spans);

// Appends the spans of one "text" value (or bare string component): the text is read with legacy
// codes only when those give it a colour somewhere; otherwise it is kept whole, codes included.
void push_text_with_inheritance(std::string_view text, std::optional<TextColor> color, Style style,
                                std::vector<Span>& spans);

// The compact component object of one span: "text" always, then "color" when present (a name for a
// named colour, "#rrggbb" in lower case for RGB), then each flag that is set, as true.
std::string span_to_json(const Span& span);

// The document for a span list: {"text":""} for none, the span's object alone for one, and for
// more an array led by {"text":""} so that no span becomes the parent of the others.
std::string to_json(const std::vector<Span>& spans);

}  // namespace quarnel
