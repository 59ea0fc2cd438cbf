/*
 * Turns a parsed JSON component tree into a flat run of styled spans, and writes spans back as
 * compact JSON. Reading recurses between extract_spans, which branches on a value's kind, and
 * extract_component, which settles an object's members before it descends into the children.
 * Colour and style travel by value, so a change reaches descendants but not siblings, while the
 * SpanStore and the ComponentRead are shared by reference across the whole walk. Writing uses none
 * of that state: to_json estimates a size, then appends one object per span.
 */
#include "core/component.hpp"

#include <algorithm>
#include <array>

#include "core/legacy_codes.hpp"
#include "core/legacy_options.hpp"
#include "core/translate.hpp"

namespace quarnel {
namespace {

// The members a component is read by, found in one walk over the object. A repeated key counts by
// its last occurrence, whatever the kind of its value.
struct ComponentMembers {
    std::optional<JsonValue> color;
    // Runs parallel to kStyleFlags: slot i holds the value found under kStyleFlags[i].json_key.
    std::array<std::optional<JsonValue>, kStyleFlags.size()> flags;
    std::optional<JsonValue> text;
    std::optional<JsonValue> translate;
    std::optional<JsonValue> extra;
    // Read only with translations.
    std::optional<JsonValue> with;
    std::optional<JsonValue> fallback;
    std::optional<JsonValue> score;
    std::optional<JsonValue> keybind;
};

// The value of the last member named `key`, as for every member a component reads.
std::optional<JsonValue> last_member(const JsonValue& object, std::string_view key) {
    std::optional<JsonValue> found;
    for (const auto& [name, value] : object.members()) {
        // No early exit on a match, since a later duplicate has to replace this one.
        if (name == key) found = value;
    }
    return found;
}

// Stores values without looking at their kind; the check comes later, so a last value of the wrong
// kind still displaces an earlier good one.
ComponentMembers find_component_members(const JsonValue& object) {
    ComponentMembers found;
    for (const auto& [key, value] : object.members()) {
        if (key == "color") {
            found.color = value;
        } else if (key == "text") {
            found.text = value;
        } else if (key == "translate") {
            found.translate = value;
        } else if (key == "extra") {
            found.extra = value;
        } else if (key == "with") {
            found.with = value;
        } else if (key == "fallback") {
            found.fallback = value;
        } else if (key == "score") {
            found.score = value;
        } else if (key == "keybind") {
            found.keybind = value;
        } else {
            // A key that is no flag either matches nothing here and is dropped.
            for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
                if (key == kStyleFlags[i].json_key) found.flags[i] = value;
            }
        }
    }
    return found;
}

// An absent member is of no kind, so callers may dereference the optional once this returns true.
bool is(const std::optional<JsonValue>& value, JsonKind kind) noexcept { return value && value->kind() == kind; }

// A translate component shows its key unless translations give it a format: the key's own, or
// else its fallback.
void push_translate(const ComponentMembers& members, std::optional<TextColor> color, Style style,
                    SpanStore& spans, ComponentRead& read) {
    // The caller must have checked that translate is present and a string.
    const std::string_view key = members.translate->as_string();
    std::optional<std::string_view> format;
    if (read.options.translations) {
        format = read.options.translations->find(key);
        // The fallback counts only when translations are given but lack the key; without
        // translations the key is shown even if a fallback exists.
        if (!format && is(members.fallback, JsonKind::String)) format = members.fallback->as_string();
    }
    if (format) {
        push_translation(*format, members.with, color, style, spans, read);
    } else {
        // The key goes out as it stands, without the legacy code handling that "text" gets.
        spans.append(key, color, style);
    }
}

// What the game fills in at run time, shown where translations are given: a score's value, a
// keybind's translation.
void push_run_time_contents(const ComponentMembers& members, std::optional<TextColor> color, Style style,
                            SpanStore& spans, ComponentRead& read) {
    if (is(members.score, JsonKind::Object)) {
        const std::optional<JsonValue> value = last_member(*members.score, "value");
        // Only a string is shown: a score with "value":7 adds nothing.
        if (is(value, JsonKind::String)) push_component_text(value->as_string(), color, style, spans, read.options);
    }
    if (is(members.keybind, JsonKind::String)) push_keybind(members.keybind->as_string(), color, style, spans, read);
}

// Colour, flags, text, translate, score and keybind, extra: always in this order, whatever the
// order in the source.
void extract_component(const JsonValue& object, std::optional<TextColor> color, Style style, SpanStore& spans,
                       ComponentRead& read) {
    const ComponentMembers members = find_component_members(object);
    // With "color":"red","color":5 the member kept is the number, so the inherited colour stands,
    // not red. A string that does not parse leaves it standing too.
    if (is(members.color, JsonKind::String)) {
        if (const auto parsed = TextColor::parse(members.color->as_string())) color = parsed;
    }
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
        // An explicit false switches off an inherited flag, whereas a missing or non-boolean
        // member leaves it alone.
        if (is(members.flags[i], JsonKind::Boolean)) style.*kStyleFlags[i].member = members.flags[i]->as_bool();
    }
    if (is(members.text, JsonKind::String)) push_component_text(members.text->as_string(), color, style, spans, read.options);
    if (is(members.translate, JsonKind::String)) push_translate(members, color, style, spans, read);
    if (read.options.translations) push_run_time_contents(members, color, style, spans, read);
    if (is(members.extra, JsonKind::Array)) {
        // Children get the colour and style as changed above, so this step has to follow the
        // colour and flag steps.
        for (const JsonValue child : members.extra->elements()) extract_spans(child, color, style, spans, read);
    }
}

// Flags are OR-ed, so a legacy piece can add to the parent's style but not clear it: an italic
// piece under a bold parent is both.
Style with_inherited(Style own, const Style& inherited) noexcept {
    for (const StyleFlag& flag : kStyleFlags) own.*flag.member = own.*flag.member || inherited.*flag.member;
    return own;
}

void append_escaped(std::string& out, std::string_view text) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because UTF-8 bytes of 0x80 and up would be negative in a signed char and pass
        // for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the unescaped run before the escape. For a"b this copies a, then adds \", and
        // the append after the loop copies b.
        out.append(text, run_start, i - run_start);
        run_start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                append_hex_byte(out, c, HexCase::Lower);
        }
    }
    out.append(text, run_start, text.size() - run_start);
}

// Writes the bare value; append_span puts the quotes around it.
void append_color(std::string& out, const TextColor& color) {
    if (color.is_named()) {
        out += name(color.named_color());
        return;
    }
    out.push_back('#');
    append_hex(out, color.rgb(), HexCase::Lower);
}

void append_span(std::string& out, const SpanView& span) {
    out += R"({"text":")";
    append_escaped(out, span.text);
    out.push_back('"');
    if (span.color) {
        out += R"(,"color":")";
        append_color(out, *span.color);
        out.push_back('"');
    }
    for (const StyleFlag& flag : kStyleFlags) {
        // Flags that are off are left out, not written as false.
        if (!(span.style.*flag.member)) continue;
        out += R"(,")";
        out += flag.json_key;
        out += R"(":true)";
    }
    out.push_back('}');
}

constexpr std::string_view kEmptyComponent = R"({"text":""})";

// The size of a span's object when its text needs no escapes (escapes only add to it).
std::size_t span_object_size_hint(const SpanView& span) noexcept {
    // A bold "Hi" without colour gives 11 + 2 + 12 = 25, exactly the length of
    // {"text":"Hi","bold":true}. A colour is counted at the length of light_purple, so shorter
    // values leave some slack.
    std::size_t size = kEmptyComponent.size() + span.text.size();
    if (span.color) size += std::string_view(R"(,"color":"light_purple")").size();
    for (const StyleFlag& flag : kStyleFlags) {
        if (span.style.*flag.member) size += flag.json_key.size() + std::string_view(R"(,"":true)").size();
    }
    return size;
}

}  // namespace

std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text) {
    auto document = read_json(text);
    if (const auto* fault = std::get_if<JsonFault>(&document)) return ParseError{fault->message()};
    SpanStore spans;
    // The document stays in scope for the whole walk over its root.
    extract_spans(std::get<JsonDocument>(document).root(), std::nullopt, Style{}, spans);
    spans.shrink_to_fit();
    return Quarnel(std::move(spans));
}

std::variant<Quarnel, TranslationLimitError> read_component(const JsonValue& root, const ComponentOptions& options) {
    ComponentRead read{options};
    SpanStore spans;
    extract_spans(root, std::nullopt, Style{}, spans, read);
    // extract_spans returns nothing, so a limit hit shows only in this flag; the spans gathered so
    // far are then discarded.
    if (read.over_limit) return TranslationLimitError{};
    spans.shrink_to_fit();
    return Quarnel(std::move(spans));
}

void extract_spans(const JsonValue& value, std::optional<TextColor> color, Style style, SpanStore& spans) {
    // This state ends with the call, so a caller that needs options or over_limit has to use the
    // overload below.
    ComponentRead read;
    extract_spans(value, color, style, spans, read);
}

void extract_spans(const JsonValue& value, std::optional<TextColor> color, Style style, SpanStore& spans,
                   ComponentRead& read) {
    switch (value.kind()) {
        case JsonKind::String:
            push_component_text(value.as_string(), color, style, spans, read.options);
            break;
        case JsonKind::Array:
            // A plain sequence: every element inherits from the array's parent, none from its sibling.
            for (const JsonValue element : value.elements()) extract_spans(element, color, style, spans, read);
            break;
        case JsonKind::Object:
            extract_component(value, color, style, spans, read);
            break;
        // These kinds add no span and are no error: ["a",null,1,"b"] gives two spans.
        case JsonKind::Null:
        case JsonKind::Boolean:
        case JsonKind::Number:
            break;
    }
}

// Bare strings, "text" members and score values all pass through here, so game_codes switches the
// three together.
void push_component_text(std::string_view text, std::optional<TextColor> color, Style style,
                         SpanStore& spans, const ComponentOptions& options) {
    if (options.game_codes) {
        push_text_as_drawn(text, color, style, spans);
    } else {
        push_text_with_inheritance(text, color, style, spans);
    }
}

void push_text_with_inheritance(std::string_view text, std::optional<TextColor> color, Style style,
                                SpanStore& spans) {
    if (text.empty()) return;
    // Without a section sign the legacy reader would give back the whole text, uncoloured.
    if (text.find(kSectionSignUtf8) == std::string_view::npos) {
        spans.append(text, color, style);
        return;
    }
    const Quarnel parsed = Quarnel::parse(text);
    const SpanRange pieces = parsed.spans();
    const bool any_text = !parsed.is_empty();
    const bool any_color = std::any_of(pieces.begin(), pieces.end(), [](const SpanView& s) { return s.color.has_value(); });
    // Text made of codes alone, or with style codes but no colour, is kept as one span with its
    // codes still in it.
    if (!any_text || !any_color) {
        spans.append(text, color, style);
        return;
    }
    for (const SpanView piece : pieces) {
        // A piece without a colour of its own, such as text before the first colour code, takes
        // the parent's.
        spans.append(piece.text, piece.color ? piece.color : color, with_inherited(piece.style, style));
    }
}

std::string span_to_json(const SpanView& span) {
    std::string out;
    out.reserve(span_object_size_hint(span));
    append_span(out, span);
    return out;
}

std::string to_json(SpanRange spans) {
    if (spans.empty()) return std::string(kEmptyComponent);
    if (spans.size() == 1) return span_to_json(spans.front());
    // The 2 is for the brackets and the 1 per span for its comma. Plain spans "a" and "b" give 13
    // + 13 + 13 = 39, the exact length.
    std::size_t estimate = kEmptyComponent.size() + 2;
    for (const SpanView span : spans) estimate += span_object_size_hint(span) + 1;
    std::string out;
    out.reserve(estimate);
    out.push_back('[');
    // When read back without game_codes, this empty text adds no span, so the list does not grow.
    out += kEmptyComponent;
    for (const SpanView span : spans) {
        out.push_back(',');
        append_span(out, span);
    }
    out.push_back(']');
    return out;
}

}  // namespace quarnel
