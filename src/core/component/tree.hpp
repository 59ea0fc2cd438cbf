#pragma once
// The component tree: what the game holds of a text component, losslessly. One content, a style
// whose every field may be unset (so that it inherits), and children. Nodes are immutable and
// shared; a Component is a handle to one.
//
// Every tree's JSON nests at most kJsonMaxDepth levels (127), so that whatever is written reads
// back: making a deeper one raises LimitError. That bounds every walk of a tree too: each
// component a component holds (children, translation arguments, separators, an object's fallback,
// hover text and an entity's name) nests one level of JSON at least, so a tree is at most
// kComponentMaxDepth deep.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/component/json.hpp"
#include "core/text/color.hpp"
#include "core/text/span_style.hpp"
#include "core/text/text.hpp"

namespace quarnel {

inline constexpr int kComponentMaxDepth = 128;
// The message of the LimitError for a tree too deep.
inline constexpr std::string_view kTooDeepMessage = "a component may nest at most 127 levels deep as JSON";

// A translation argument: a component, or a primitive the game shows with Java's toString.
// Numbers are held as the game converts a JSON number: the narrowest integer that holds it
// exactly, else a float when that is exact, else a double.
struct TranslationArgument {
    enum class Kind : std::uint8_t { Component, Boolean, Integer, Float, Double, Null };
    Kind kind = Kind::Component;
    Component component;   // Component
    bool boolean = false;  // Boolean
    std::int64_t integer = 0;  // Integer
    double number = 0;     // Float (held widened) and Double
    friend bool operator==(const TranslationArgument&, const TranslationArgument&) = default;
};

struct TextContent {
    std::string text;
    friend bool operator==(const TextContent&, const TextContent&) = default;
};
struct TranslatableContent {
    std::string key;
    std::optional<std::string> fallback;
    std::vector<TranslationArgument> args;
    friend bool operator==(const TranslatableContent&, const TranslatableContent&) = default;
};
struct ScoreContent {
    std::string name;  // a player name, a selector, or "*" for the viewer
    std::string objective;
    friend bool operator==(const ScoreContent&, const ScoreContent&) = default;
};
struct SelectorContent {
    std::string pattern;
    Component separator;  // null: the default gray ", "
    friend bool operator==(const SelectorContent&, const SelectorContent&) = default;
};
struct KeybindContent {
    std::string key;
    friend bool operator==(const KeybindContent&, const KeybindContent&) = default;
};
enum class NbtSource : std::uint8_t { Entity, Block, Storage };
std::string_view nbt_source_name(NbtSource source) noexcept;
struct NbtContent {
    std::string path;
    bool interpret = false;
    bool plain = false;
    Component separator;  // null: the default ", "
    NbtSource source = NbtSource::Entity;
    std::string source_value;  // the entity selector, the block position, or the storage id
    friend bool operator==(const NbtContent&, const NbtContent&) = default;
};
// An object: an atlas sprite, or a player head.
struct ObjectContent {
    enum class Kind : std::uint8_t { Atlas, Player };
    Kind kind = Kind::Atlas;
    std::string atlas;   // Atlas: the atlas id ("minecraft:blocks" by default)
    std::string sprite;  // Atlas: the sprite id
    JsonData player;     // Player: the profile, a name string or an object of its fields
    bool hat = true;     // Player
    Component fallback;  // what plain text shows; null for the bracketed default
    friend bool operator==(const ObjectContent&, const ObjectContent&) = default;
};

using Content = std::variant<TextContent, TranslatableContent, ScoreContent, SelectorContent, KeybindContent,
                             NbtContent, ObjectContent>;
// The content kinds' names ("text", "translatable", "score", "selector", "keybind", "nbt",
// "object"), in Content's order.
std::string_view content_kind_name(std::size_t index) noexcept;

// A component's own style: each field unset unless the component gives it.
struct ComponentStyle {
    std::optional<TextColor> color;
    std::optional<std::int32_t> shadow_color;  // ARGB
    std::uint8_t flags_set = 0;    // the StyleBits the component gives
    std::uint8_t flags_value = 0;  // their values (only bits in flags_set count)
    std::optional<std::string> font;  // a resource id with its namespace
    std::optional<std::string> insertion;
    Indirect<ClickEvent> click;
    Indirect<HoverEvent> hover;

    std::optional<bool> flag(StyleBit bit) const noexcept {
        const auto b = static_cast<std::uint8_t>(bit);
        if ((flags_set & b) == 0) return std::nullopt;
        return (flags_value & b) != 0;
    }
    void set_flag(StyleBit bit, std::optional<bool> value) noexcept {
        const auto b = static_cast<std::uint8_t>(bit);
        flags_set = static_cast<std::uint8_t>(value ? flags_set | b : flags_set & ~b);
        flags_value = static_cast<std::uint8_t>(value && *value ? flags_value | b : flags_value & ~b);
    }
    bool empty() const noexcept {
        return !color && !shadow_color && flags_set == 0 && !font && !insertion && !click && !hover;
    }
    // This style over `parent`: every field this one leaves unset taken from the parent.
    ComponentStyle applied_to(const ComponentStyle& parent) const;
    friend bool operator==(const ComponentStyle&, const ComponentStyle&) = default;
};

// The extras a span shown in `style` carries (its font, insertion, shadow colour and events), or
// null when it has none of them.
std::shared_ptr<SpanExtras> span_extras(const ComponentStyle& style);

class ComponentNode {
public:
    // User-provided, so that making one sets its members rather than first clearing its bytes.
    ComponentNode() noexcept {}
    ComponentNode(const ComponentNode&) = delete;
    ComponentNode& operator=(const ComponentNode&) = delete;
    // Frees the components it holds one at a time rather than one inside another, so that
    // destroying the deepest tree takes no more stack than a shallow one.
    ~ComponentNode();

    Content content;
    ComponentStyle style;
    std::vector<Component> children;

    // 1 + the depth of the deepest component this one holds.
    int depth() const noexcept { return depth_; }
    // The arrays and objects its JSON nests (0 when it is written as a bare string).
    int json_depth() const noexcept { return json_depth_; }

private:
    friend Component make_component(Content, ComponentStyle, std::vector<Component>);
    friend std::uint64_t component_hash(const Component& component);
    int depth_ = 1;
    int json_depth_ = 0;
    // The hash of its canonical JSON, made on first use (0: not yet). The node is immutable, so
    // threads that race to set it set the same value.
    mutable std::atomic<std::uint64_t> hash_{0};
};

// A new node. Raises LimitError (kTooDeepMessage) when its JSON would nest deeper than kJsonMaxDepth.
Component make_component(Content content, ComponentStyle style = {}, std::vector<Component> children = {});
inline Component text_component(std::string text, ComponentStyle style = {}, std::vector<Component> children = {}) {
    return make_component(TextContent{std::move(text)}, std::move(style), std::move(children));
}

// Calls f(const Component&) for every component `node` holds directly, in a fixed order:
// translation arguments, a separator or an object's fallback, the hover text, the children.
template <class F>
void for_each_held(const ComponentNode& node, F&& f) {
    const auto held = [&](const Component& c) {
        if (c) f(c);
    };
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, TranslatableContent>) {
                for (const TranslationArgument& arg : content.args) {
                    if (arg.kind == TranslationArgument::Kind::Component) held(arg.component);
                }
            } else if constexpr (std::is_same_v<T, SelectorContent> || std::is_same_v<T, NbtContent>) {
                held(content.separator);
            } else if constexpr (std::is_same_v<T, ObjectContent>) {
                held(content.fallback);
            }
        },
        node.content);
    if (node.style.hover) held(node.style.hover->text);
    for (const Component& child : node.children) held(child);
}

// --- Resource ids and checks ----------------------------------------------------------------

// A resource id with its namespace ("minecraft" when none is given), or nothing when the text is
// not one: namespace [a-z0-9_.-], path [a-z0-9_.-/].
std::optional<std::string> resource_id(std::string_view text);
// Whether a command may stand in a run_command or suggest_command event: no "§", nothing below
// U+0020 and no U+007F.
bool is_allowed_command(std::string_view command) noexcept;
// A colour as the game reads one: a name (exact, lower case) or "#" and a hexadecimal number
// from 0 to FFFFFF, read as Java's Integer.parseInt does (so "#fff" is #000FFF).
std::optional<TextColor> game_color(std::string_view text);
// A UUID's four ints from its text form (Java's UUID.fromString: five groups of hex digits).
std::optional<std::array<std::int32_t, 4>> uuid_from_text(std::string_view text);
std::string uuid_text(const std::array<std::int32_t, 4>& uuid);

// --- JSON ----------------------------------------------------------------------------------

class JsonValue;

// Reads a component from a JSON value by the game's rules, both dialects (the names before 1.21.5
// and after) accepted and mixed. Members the game ignores are ignored; a member whose value the
// game would reject is dropped alone. Every value gives a component (a null or a container
// without content gives an empty text), except one whose tree would nest deeper than
// kJsonMaxDepth as JSON (lists nested in lists make one component level of each JSON level),
// which raises LimitError (kTooDeepMessage).
Component component_from_json(const JsonValue& value);
// The canonical compact JSON of a value: object members sorted by key, the last of a repeated
// key kept, numbers as written.
JsonData json_data(const JsonValue& value);

// Writes a component as the game writes it since 1.21.5: a bare string for plain text without
// style or children, else an object with the content's fields, the style's and "extra", in a
// fixed order. Equal trees give equal texts, and different trees different texts.
std::string component_to_json(const Component& component);
// The members of `extras` as component members (",\"font\":..." and so on), in the writer's
// order, each led by a comma; nothing for null.
void append_extras_json(std::string& out, const SpanExtras* extras);
// The show_text hover's plain text and the like: the component's text as flattened without
// translations, every code dropped.
std::string component_plain_text(const Component& component);

// A hash of the tree's value: equal trees (however they were made) hash equal. Computed once per
// node.
std::uint64_t component_hash(const Component& component);

// The shortest JSON text of a number that reads back to it, as a float when `single`.
std::string number_json(double value, bool single);

// Python expressions that build the value (`Component.text('Hi', bold=True)`).
std::string component_repr(const Component& component);
std::string click_event_repr(const ClickEvent& event);
std::string hover_event_repr(const HoverEvent& event);

// --- Flattening ----------------------------------------------------------------------------

class TranslationTable;

struct FlattenOptions {
    const TranslationTable* translations = nullptr;  // null: every key shows as itself
    bool game_codes = true;  // legacy codes in texts applied as the game draws them
    // What the caller resolved keybind, score, selector, nbt and object contents to, by node:
    // shown in place of the content, with the node's style.
    std::function<const Component*(const ComponentNode&)> resolved;
};

// The spans the game shows for a tree. Raises LimitError ("translated text exceeds the limit of
// 1000000 characters") when translations would add more than kMaxTranslatedChars.
Quarnel flatten(const Component& component, const FlattenOptions& options);

// Every key a flatten with translations may look up: translate and keybind keys of the
// components shown (hover texts aside).
std::vector<std::string> flatten_keys(const Component& component);

}  // namespace quarnel
