#pragma once
// The parts of the game's style beyond a colour and five flags, as spans carry them: font,
// insertion, shadow colour, and the click and hover events. Spans read from legacy codes never
// have them; spans flattened from a component tree may.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

namespace quarnel {

class ComponentNode;

// A component tree: an immutable node shared by every copy of the handle. Its contents are in
// core/component/tree.hpp; the handle alone is declared here so that a hover event can hold one.
class Component {
public:
    Component() = default;  // null: holds no node (only ever a moved-from or absent value)
    explicit Component(std::shared_ptr<const ComponentNode> node) noexcept : node_(std::move(node)) {}

    const ComponentNode& node() const noexcept { return *node_; }
    const ComponentNode* get() const noexcept { return node_.get(); }
    const std::shared_ptr<const ComponentNode>& shared() const noexcept { return node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }

    // Value equality: the same contents, style and children, compared by their canonical JSON.
    friend bool operator==(const Component& a, const Component& b);

private:
    std::shared_ptr<const ComponentNode> node_;
};

// A JSON value kept whole where the game keeps arbitrary data (item components, inline dialogs,
// custom payloads, player profiles): its canonical compact text, with the members of every
// object sorted by key and a repeated key kept once (the last), numbers as they were written.
struct JsonData {
    std::string json;
    int depth = 0;  // the arrays and objects nested in it (0 for a string, a number and the like)
    friend bool operator==(const JsonData& a, const JsonData& b) noexcept { return a.json == b.json; }
};

// An optional value kept behind a pointer, shared between copies: for parts of a style that most
// components lack, so that the ones without pay a pointer, not the value's size. Compares by
// value.
template <class T>
class Indirect {
public:
    Indirect() = default;
    Indirect(std::nullopt_t) noexcept {}
    Indirect(T value) : value_(std::make_shared<const T>(std::move(value))) {}
    Indirect(std::optional<T> value) {
        if (value) value_ = std::make_shared<const T>(std::move(*value));
    }

    explicit operator bool() const noexcept { return value_ != nullptr; }
    bool has_value() const noexcept { return value_ != nullptr; }
    const T& operator*() const noexcept { return *value_; }
    const T* operator->() const noexcept { return value_.get(); }
    void reset() noexcept { value_.reset(); }

    friend bool operator==(const Indirect& a, const Indirect& b) {
        if (a.value_ == b.value_) return true;
        if (!a.value_ || !b.value_) return false;
        return *a.value_ == *b.value_;
    }

private:
    std::shared_ptr<const T> value_;
};

// What a click does. The numbers are fixed: pickles and the Python names follow this order.
enum class ClickAction : std::uint8_t {
    OpenUrl,
    OpenFile,
    RunCommand,
    SuggestCommand,
    ChangePage,
    CopyToClipboard,
    ShowDialog,
    Custom,
};
inline constexpr std::size_t kClickActionCount = 8;
// The game's name of an action ("open_url", ...), and back (exact, case-sensitive).
std::string_view click_action_name(ClickAction action) noexcept;
std::optional<ClickAction> click_action_from_name(std::string_view name) noexcept;

// A click event. `value` holds the action's one string: the URL, the file path, the command,
// the text to copy, a dialog's id, or a custom event's id. `page` is change_page's page (from 1).
// `data` is an inline dialog (show_dialog with no id) or a custom event's payload.
struct ClickEvent {
    ClickAction action = ClickAction::OpenUrl;
    std::string value;
    std::int64_t page = 0;
    std::optional<JsonData> data;
    friend bool operator==(const ClickEvent&, const ClickEvent&) = default;
};

enum class HoverAction : std::uint8_t { ShowText, ShowItem, ShowEntity };
std::string_view hover_action_name(HoverAction action) noexcept;
std::optional<HoverAction> hover_action_from_name(std::string_view name) noexcept;

// A hover event.
// - show_text: `text` is the component shown.
// - show_item: `id` the item (a resource id), `count` (1 by default), `components` the item's
//   data components as JSON, `tag` the item's NBT as SNBT text where an older text gave one.
// - show_entity: `id` the entity type, `uuid` its four ints (most significant first), `text` its
//   name when given.
struct HoverEvent {
    HoverAction action = HoverAction::ShowText;
    Component text;  // show_text: always set; show_entity: the name, or null
    std::string id;
    std::int32_t count = 1;
    std::optional<JsonData> components;
    std::optional<std::string> tag;
    std::array<std::int32_t, 4> uuid{};
    friend bool operator==(const HoverEvent&, const HoverEvent&) = default;
};

// The plain text of a show_text hover's component, codes dropped; empty for the other actions.
// (Defined with the component tree, which flattens it.)
std::string hover_plain_text(const HoverEvent& hover);
// Whether a URL may stand in an open_url event: an http or https URI that Java's URI parser
// takes (no spaces or control characters, escapes of two hex digits, one fragment, brackets only
// around an IPv6 host), of at most kMaxUrlLength bytes.
inline constexpr std::size_t kMaxUrlLength = 8192;
bool is_allowed_url(std::string_view url) noexcept;

// The style a span carries beyond its colour and flags. Shared between spans (a flattened
// component's spans all point at one); always made by std::make_shared, so that a view can hand
// out a new owner.
struct SpanExtras : std::enable_shared_from_this<SpanExtras> {
    std::optional<std::string> font;       // a resource id with its namespace
    std::optional<std::string> insertion;
    std::optional<std::int32_t> shadow_color;  // ARGB
    Indirect<ClickEvent> click;
    Indirect<HoverEvent> hover;

    SpanExtras() = default;
    SpanExtras(const SpanExtras& other)
        : std::enable_shared_from_this<SpanExtras>(), font(other.font), insertion(other.insertion),
          shadow_color(other.shadow_color), click(other.click), hover(other.hover) {}

    bool empty() const noexcept { return !font && !insertion && !shadow_color && !click && !hover; }
    friend bool operator==(const SpanExtras& a, const SpanExtras& b) {
        return a.font == b.font && a.insertion == b.insertion && a.shadow_color == b.shadow_color &&
               a.click == b.click && a.hover == b.hover;
    }
};

// Equal extras, a null pointer standing for none.
inline bool extras_equal(const SpanExtras* a, const SpanExtras* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return *a == *b;
}

}  // namespace quarnel
