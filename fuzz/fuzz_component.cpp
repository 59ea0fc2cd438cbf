// The component tree on arbitrary bytes: read from JSON, written back and read again, flattened
// with and without translations, resolutions and the game's code rules, and shown as the Python
// expression that builds it; the flattened spans, their extras with them, written and read back.

#include <cstddef>
#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/error.hpp"
#include "core/component/component.hpp"
#include "core/component/json.hpp"
#include "core/component/translate.hpp"
#include "core/component/tree.hpp"
#include "fuzz_checks.hpp"

using namespace quarnel;
using fuzz::require;

namespace {

// Flattened texts larger than this are only checked for what costs nothing per span: writing
// them out and reading them back would take the fuzzer's time from finding new inputs.
constexpr std::size_t kCheapBytes = 1 << 16;
constexpr std::size_t kCheapSpans = 4096;

// A few keys of the seeds and the dictionary: a format that uses its argument twice, one with
// codes, a keybind's name. Every other key is missing.
const TranslationTable& small_table() {
    static const TranslationTable table = [] {
        TranslationTable t;
        t.add("chat.type.text", "<%s> %s");
        t.add("twice", "%1$s%1$s");
        t.add("key.jump", "\u00A7lSpace");
        return t;
    }();
    return table;
}

// How deep a JSON text nests its arrays and objects (the text is taken to be JSON).
int json_nesting(std::string_view json) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The tree read back from the JSON it is written as, when the reader can take that JSON: the
// spans' writer may nest deeper than the reader allows (a hover text as deep as a tree may be,
// inside the spans' array), and then the reader must stop at its limit and nowhere before.
std::optional<Component> reread(const std::string& json) {
    auto read = read_json(json);
    if (json_nesting(json) > kJsonMaxDepth) {
        require(std::holds_alternative<JsonFault>(read) &&
                    std::get<JsonFault>(read).reason == JsonError::RecursionLimitExceeded,
                "written JSON deeper than the reader's limit stops only at the limit");
        return std::nullopt;
    }
    require(std::holds_alternative<JsonDocument>(read), "written JSON within the reader's limit is read");
    return component_from_json(std::get<JsonDocument>(read).root());
}

void check_tree_round_trip(const Component& tree) {
    require(tree.node().depth() >= 1 && tree.node().depth() <= kComponentMaxDepth, "a read tree is within the depth");
    const std::string json = component_to_json(tree);
    require(fuzz::is_valid_utf8(json), "written JSON is UTF-8");
    require(json_nesting(json) == tree.node().json_depth(), "a tree knows how deep its JSON nests");
    require(json_nesting(json) <= kJsonMaxDepth, "every tree is written as JSON the reader takes");
    const std::optional<Component> back = reread(json);
    if (!back) return;
    require(component_to_json(*back) == json, "a tree written, read and written again gives the same JSON");
    require(*back == tree, "a tree written and read back is equal to itself");
}

// The canonical text of a value is its own canonical text: sorting and dropping repeated keys
// leaves nothing to do a second time.
void check_json_data(const JsonValue& root) {
    const JsonData data = json_data(root);
    const auto read = read_json(data.json);
    require(std::holds_alternative<JsonDocument>(read), "canonical JSON is read");
    require(json_data(std::get<JsonDocument>(read).root()) == data, "canonical JSON is its own canonical form");
}

std::optional<Quarnel> flattened(const Component& tree, const FlattenOptions& options) {
    try {
        return flatten(tree, options);
    } catch (const LimitError&) {
        return std::nullopt;
    }
}

bool same_outcome(const std::optional<Quarnel>& a, const std::optional<Quarnel>& b) {
    if (!a || !b) return !a && !b;
    return a->spans() == b->spans();
}

bool is_cheap(const Quarnel& text) {
    return text.plain_view().size() <= kCheapBytes && text.spans().size() <= kCheapSpans;
}

// What reading back the written spans gives: the pieces of each span's legacy codes (as the
// span reader's round trip has them), each keeping the span's extras.
std::vector<Span> expected_round_trip(SpanRange spans) {
    std::vector<Span> expected;
    for (const SpanView span : spans) {
        const std::size_t first = expected.size();
        fuzz::append_expected_round_trip(span, expected);
        const std::shared_ptr<const SpanExtras> extras = span.extras ? span.extras->shared_from_this() : nullptr;
        for (std::size_t i = first; i < expected.size(); ++i) expected[i].extras = extras;
    }
    return expected;
}

// The spans written as JSON and read back as a tree: flattened with the older code rule, as the
// span reader reads, they are the spans again, extras and all.
void check_spans_round_trip(const Quarnel& text) {
    const SpanRange spans = text.spans();
    bool any_extras = false;
    for (const SpanView span : spans) {
        require(fuzz::is_valid_utf8(span.text), "flattened texts are UTF-8");
        require(span.extras == nullptr || !span.extras->empty(), "a span's extras are never empty");
        any_extras |= span.extras != nullptr;
    }
    if (!is_cheap(text)) return;
    const std::string json = to_json(spans);
    const std::optional<Component> back = reread(json);
    if (!back) return;  // a hover text as deep as a tree may be, inside the spans' array
    FlattenOptions older;
    older.game_codes = false;
    const std::optional<Quarnel> again = flattened(*back, older);
    require(again.has_value(), "written spans flatten within the limit");
    const std::vector<Span> expected = expected_round_trip(spans);
    require(again->spans() == expected, "spans written and read back as a tree keep their texts, styles and extras");
    // Quarnel(const std::vector<Span>&) keeps no extras: the expected text is appended span by
    // span, as the readers append theirs.
    SpanStore store;
    for (const Span& span : expected) store.append(span.view());
    require(again->spans() == Quarnel(std::move(store)).spans(), "the spans read back equal a text made of them");
    if (!any_extras) {
        fuzz::check_json_round_trip(spans);
        fuzz::check_markup(spans);
    }
}

bool is_resolved_kind(const ComponentNode& node) {
    return !std::holds_alternative<TextContent>(node.content) &&
           !std::holds_alternative<TranslatableContent>(node.content);
}

void check_flatten(const Component& tree) {
    FlattenOptions drawn;
    const std::optional<Quarnel> shown = flattened(tree, drawn);
    if (shown) check_spans_round_trip(*shown);

    FlattenOptions older;
    older.game_codes = false;
    if (const std::optional<Quarnel> read = flattened(tree, older)) check_spans_round_trip(*read);

    // An empty table holds no key: every key shows its fallback or itself, as without a table.
    const TranslationTable empty;
    FlattenOptions with_empty;
    with_empty.translations = &empty;
    require(same_outcome(flattened(tree, with_empty), shown), "an empty table flattens as no table");

    // A table that holds none of the keys flatten_keys lists is never asked for one it holds.
    bool uses_table = false;
    for (const std::string& key : flatten_keys(tree)) uses_table |= small_table().find(key).has_value();
    for (const bool game_codes : {true, false}) {
        FlattenOptions translated;
        translated.translations = &small_table();
        translated.game_codes = game_codes;
        const std::optional<Quarnel> read = flattened(tree, translated);
        if (read) check_spans_round_trip(*read);
        if (!uses_table) {
            require(same_outcome(read, flattened(tree, game_codes ? drawn : older)),
                    "a table without the tree's keys flattens as no table");
        }
    }

    // Every keybind, score, selector, nbt and object content resolved to one styled text: shown
    // in the content's place, with its style over the content's.
    const Component resolution = text_component("\u00A7c=", [] {
        ComponentStyle style;
        style.set_flag(StyleBit::Italic, true);
        style.insertion = "resolved";
        return style;
    }());
    FlattenOptions resolved;
    resolved.translations = &small_table();
    resolved.resolved = [&](const ComponentNode& node) { return is_resolved_kind(node) ? &resolution : nullptr; };
    if (const std::optional<Quarnel> read = flattened(tree, resolved)) check_spans_round_trip(*read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = read_json(text);
    const auto* document = std::get_if<JsonDocument>(&read);
    if (document == nullptr) return 0;
    check_json_data(document->root());
    // A tree is refused when its JSON would nest deeper than the reader takes. The writer nests
    // each level of a document at most two deep (the array rule's child in "extra"), so only a
    // document nested about half as deep as the limit can make one.
    std::optional<Component> read_tree;
    try {
        read_tree = component_from_json(document->root());
    } catch (const LimitError& error) {
        require(error.what() == kTooDeepMessage, "reading a tree fails only for its depth");
        require(json_nesting(text) * 2 + 2 > kJsonMaxDepth, "only a deep document makes a tree too deep to write");
        return 0;
    }
    const Component& tree = *read_tree;
    check_tree_round_trip(tree);
    check_flatten(tree);
    const std::string repr = component_repr(tree);
    require(fuzz::is_valid_utf8(repr), "a repr is UTF-8");
    require(repr.starts_with("Component."), "a repr builds a Component");
    return 0;
}
