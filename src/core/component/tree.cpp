#include "core/component/tree.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "core/base/error.hpp"
#include "core/base/hex.hpp"

namespace quarnel {

namespace {

constexpr std::array<std::string_view, kClickActionCount> kClickActionNames{
    "open_url", "open_file", "run_command", "suggest_command", "change_page", "copy_to_clipboard", "show_dialog",
    "custom",
};
constexpr std::array<std::string_view, 3> kHoverActionNames{"show_text", "show_item", "show_entity"};
constexpr std::array<std::string_view, 7> kContentKindNames{"text", "translatable", "score", "selector",
                                                            "keybind", "nbt", "object"};
static_assert(kContentKindNames.size() == std::variant_size_v<Content>);
constexpr std::array<std::string_view, 3> kNbtSourceNames{"entity", "block", "storage"};

bool is_id_char(char c, bool path) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' || (path && c == '/');
}

}  // namespace

std::string_view click_action_name(ClickAction action) noexcept {
    return kClickActionNames[static_cast<std::size_t>(action)];
}

std::optional<ClickAction> click_action_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kClickActionNames.size(); ++i) {
        if (kClickActionNames[i] == name) return static_cast<ClickAction>(i);
    }
    return std::nullopt;
}

std::string_view hover_action_name(HoverAction action) noexcept {
    return kHoverActionNames[static_cast<std::size_t>(action)];
}

std::optional<HoverAction> hover_action_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kHoverActionNames.size(); ++i) {
        if (kHoverActionNames[i] == name) return static_cast<HoverAction>(i);
    }
    return std::nullopt;
}

std::string_view content_kind_name(std::size_t index) noexcept { return kContentKindNames[index]; }

std::string_view nbt_source_name(NbtSource source) noexcept {
    return kNbtSourceNames[static_cast<std::size_t>(source)];
}

bool operator==(const Component& a, const Component& b) {
    if (a.get() == b.get()) return true;
    if (!a || !b) return false;
    if (component_hash(a) != component_hash(b)) return false;
    return component_to_json(a) == component_to_json(b);
}

std::uint64_t component_hash(const Component& component) {
    const ComponentNode& node = component.node();
    std::uint64_t h = node.hash_.load(std::memory_order_relaxed);
    if (h != 0) return h;
    h = std::hash<std::string>{}(component_to_json(component));
    if (h == 0) h = 1;  // 0 means "not yet"
    node.hash_.store(h, std::memory_order_relaxed);
    return h;
}

std::shared_ptr<SpanExtras> span_extras(const ComponentStyle& style) {
    if (!style.font && !style.insertion && !style.shadow_color && !style.click && !style.hover) return nullptr;
    auto extras = std::make_shared<SpanExtras>();
    extras->font = style.font;
    extras->insertion = style.insertion;
    extras->shadow_color = style.shadow_color;
    extras->click = style.click;
    extras->hover = style.hover;
    return extras;
}

ComponentStyle ComponentStyle::applied_to(const ComponentStyle& parent) const {
    ComponentStyle out = parent;
    if (color) out.color = color;
    if (shadow_color) out.shadow_color = shadow_color;
    out.flags_set = static_cast<std::uint8_t>(parent.flags_set | flags_set);
    out.flags_value = static_cast<std::uint8_t>((parent.flags_value & ~flags_set) | (flags_value & flags_set));
    if (font) out.font = font;
    if (insertion) out.insertion = insertion;
    if (click) out.click = click;
    if (hover) out.hover = hover;
    return out;
}

namespace {

// What a node's destructor leaves to the outermost one running on this thread: the components
// it held, and its hover event, whose text is a tree too.
struct Pending {
    std::vector<Component> components;
    std::vector<Indirect<HoverEvent>> hovers;
    bool empty() const noexcept { return components.empty() && hovers.empty(); }
};

// The components a node holds, and its hover event, moved out of it.
void take_held(ComponentNode& node, Pending& out) {
    const auto take = [&](Component& c) {
        if (c) out.components.push_back(std::move(c));
    };
    std::visit(
        [&](auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, TranslatableContent>) {
                for (TranslationArgument& arg : content.args) take(arg.component);
            } else if constexpr (std::is_same_v<T, SelectorContent> || std::is_same_v<T, NbtContent>) {
                take(content.separator);
            } else if constexpr (std::is_same_v<T, ObjectContent>) {
                take(content.fallback);
            }
        },
        node.content);
    if (node.style.hover) out.hovers.push_back(std::move(node.style.hover));
    for (Component& child : node.children) take(child);
}

thread_local Pending* t_pending = nullptr;

// The deepest tree whose nodes are freed one inside another (a few hundred bytes of stack each).
constexpr int kShallowDepth = 4;

}  // namespace

ComponentNode::~ComponentNode() {
    // A shallow tree is freed by its members' own destructors, one inside another: that takes
    // little stack, and costs less than the lists.
    if (depth_ <= kShallowDepth) return;
    // Out of memory for the lists, what was not moved out is freed by the members' own
    // destructors, one inside another, as any tree would be.
    if (t_pending != nullptr) {
        try {
            take_held(*this, *t_pending);
        } catch (...) {
        }
        return;
    }
    Pending pending;
    try {
        take_held(*this, pending);
    } catch (...) {
    }
    t_pending = &pending;
    while (!pending.empty()) {
        // Dropping the last owner runs that node's destructor, which adds what it holds to
        // `pending` instead of freeing it.
        if (!pending.hovers.empty()) {
            Indirect<HoverEvent> next = std::move(pending.hovers.back());
            pending.hovers.pop_back();
        } else {
            Component next = std::move(pending.components.back());
            pending.components.pop_back();
        }
    }
    t_pending = nullptr;
}

namespace {

// A node's depth in components, and what its JSON nests as the writer writes it (its object, and
// inside it each member's), found in one walk over what it holds.
struct Depths {
    int components = 1;
    int json = 0;
};

Depths depths_of(const ComponentNode& node) {
    if (node.children.empty() && node.style.empty() && std::holds_alternative<TextContent>(node.content)) return {};
    int deepest = 0;
    int inner = 0;
    const auto at = [&](int levels) { inner = std::max(inner, levels); };
    const auto held = [&](const Component& c, int wrapping) {
        if (!c) return;
        deepest = std::max(deepest, c.node().depth());
        at(wrapping + c.node().json_depth());
    };
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, TranslatableContent>) {
                if (!content.args.empty()) at(1);  // the "with" array
                for (const TranslationArgument& arg : content.args) held(arg.component, 1);
            } else if constexpr (std::is_same_v<T, ScoreContent>) {
                at(1);
            } else if constexpr (std::is_same_v<T, SelectorContent> || std::is_same_v<T, NbtContent>) {
                held(content.separator, 0);
            } else if constexpr (std::is_same_v<T, ObjectContent>) {
                if (content.kind == ObjectContent::Kind::Player) at(content.player.depth);
                held(content.fallback, 0);
            }
        },
        node.content);
    if (const auto& click = node.style.click) {
        at(1);  // the event's object
        if (click->data) at(1 + click->data->depth);
    }
    if (const auto& hover = node.style.hover) {
        at(1);
        held(hover->text, 1);
        if (hover->components) at(1 + hover->components->depth);
        if (hover->action == HoverAction::ShowEntity) at(2);  // the uuid's array
    }
    if (!node.children.empty()) at(1);  // the "extra" array
    for (const Component& child : node.children) held(child, 1);
    return {deepest + 1, 1 + inner};
}

}  // namespace

Component make_component(Content content, ComponentStyle style, std::vector<Component> children) {
    auto node = std::make_shared<ComponentNode>();
    node->content = std::move(content);
    node->style = std::move(style);
    node->children = std::move(children);
    const Depths depths = depths_of(*node);
    if (depths.json > kJsonMaxDepth) throw LimitError(std::string(kTooDeepMessage));
    node->depth_ = depths.components;
    node->json_depth_ = depths.json;
    return Component(std::move(node));
}

std::optional<std::string> resource_id(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view ns = colon == std::string_view::npos ? std::string_view("minecraft") : text.substr(0, colon);
    const std::string_view path = colon == std::string_view::npos ? text : text.substr(colon + 1);
    // An empty namespace ("":path) is the default one, as the game reads it.
    for (char c : ns) {
        if (!is_id_char(c, false)) return std::nullopt;
    }
    for (char c : path) {
        if (!is_id_char(c, true)) return std::nullopt;
    }
    std::string out;
    out.reserve(ns.size() + 1 + path.size() + 9);
    out += ns.empty() ? std::string_view("minecraft") : ns;
    out += ':';
    out += path;
    return out;
}

bool is_allowed_command(std::string_view command) noexcept {
    for (std::size_t i = 0; i < command.size(); ++i) {
        const auto c = static_cast<unsigned char>(command[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < command.size() && static_cast<unsigned char>(command[i + 1]) == 0xA7) return false;
    }
    return true;
}

namespace {

// The characters a URI may hold as they are, outside escapes, by Java's URI parser: letters,
// digits, the marks and the reserved characters (brackets apart, which only an IPv6 host holds).
bool is_uri_char(unsigned char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.!~*'();/?:@&=+$,").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether the UTF-8 sequence at `at` is a character Java's parser refuses among the "other"
// characters it allows: a C1 control or a space separator.
bool is_refused_other(std::string_view url, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) { return i < url.size() ? static_cast<unsigned char>(url[i]) : 0u; };
    const unsigned b0 = byte(at), b1 = byte(at + 1), b2 = byte(at + 2);
    if (b0 == 0xC2) return b1 <= 0xA0;                                            // U+0080..U+00A0
    if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80;                              // U+1680
    if (b0 == 0xE2) return (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
                           (b1 == 0x81 && b2 == 0x9F);                            // U+2000..200A, 2028, 2029, 202F, 205F
    if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80;                              // U+3000
    return false;
}

}  // namespace

bool is_allowed_url(std::string_view url) noexcept {
    if (url.size() > kMaxUrlLength) return false;
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = url.substr(colon + 1);
    if (rest.empty()) return false;  // no scheme-specific part
    // A hierarchical URI with "//" needs an authority, unless a path follows at once.
    const bool has_authority = rest.substr(0, 2) == "//";
    std::size_t authority_end = 0;
    if (has_authority) {
        authority_end = rest.find_first_of("/?#", 2);
        if (authority_end == std::string_view::npos) authority_end = rest.size();
        if (authority_end == 2 && (authority_end == rest.size() || rest[authority_end] != '/')) return false;
    }
    bool in_fragment = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (c == '%') {
            if (i + 2 >= rest.size() || hex_digit_value(rest[i + 1]) < 0 || hex_digit_value(rest[i + 2]) < 0) {
                return false;
            }
            i += 2;
            continue;
        }
        if (c == '#') {
            if (in_fragment) return false;
            in_fragment = true;
            continue;
        }
        if (c == '[' || c == ']') {
            if (!has_authority || i >= authority_end) return false;  // brackets hold an IPv6 host only
            continue;
        }
        if (c >= 0x80) {
            if ((c & 0xC0) != 0x80 && is_refused_other(rest, i)) return false;
            continue;
        }
        if (!is_uri_char(c)) return false;
    }
    return true;
}

std::optional<TextColor> game_color(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] != '#') {
        for (std::size_t i = 0; i < kNamedColors.size(); ++i) {
            const std::string_view name = kNamedColors[i].name;
            if (name.size() == text.size() && name[0] == text[0] && name == text) {
                return TextColor::named(static_cast<NamedColor>(i));
            }
        }
        return std::nullopt;
    }
    // Integer.parseInt(text.substring(1), 16): an optional sign, then at least one digit, the
    // value within an int; the game then asks for 0..FFFFFF.
    std::string_view digits = text.substr(1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = hex_digit_value(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        if (value > 0x80000000ULL) return std::nullopt;
    }
    if (negative ? value != 0 : value > 0xFFFFFF) return std::nullopt;
    return TextColor::rgb_color(Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value)});
}

std::optional<std::array<std::int32_t, 4>> uuid_from_text(std::string_view text) {
    // Five groups of 1 to 8, 4, 4, 4 and 12 hex digits as Java reads them; the groups' bits are
    // placed at 32, 16, 16, 16 and 48 bits.
    std::array<std::uint64_t, 5> groups{};
    constexpr std::array<std::size_t, 5> kMaxDigits{8, 4, 4, 4, 12};
    std::size_t group = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '-') {
            if (digits == 0 || group == 4) return std::nullopt;
            ++group;
            digits = 0;
            continue;
        }
        const int d = hex_digit_value(c);
        if (d < 0 || ++digits > kMaxDigits[group]) return std::nullopt;
        groups[group] = groups[group] * 16 + static_cast<unsigned>(d);
    }
    if (group != 4 || digits == 0) return std::nullopt;
    const std::uint64_t most = (groups[0] << 32) | (groups[1] << 16) | groups[2];
    const std::uint64_t least = (groups[3] << 48) | groups[4];
    return std::array<std::int32_t, 4>{static_cast<std::int32_t>(most >> 32), static_cast<std::int32_t>(most),
                                       static_cast<std::int32_t>(least >> 32), static_cast<std::int32_t>(least)};
}

std::string uuid_text(const std::array<std::int32_t, 4>& uuid) {
    std::string hex;
    for (std::int32_t part : uuid) {
        const auto v = static_cast<std::uint32_t>(part);
        for (int shift = 24; shift >= 0; shift -= 8) append_hex_byte(hex, static_cast<std::uint8_t>(v >> shift), HexCase::Lower);
    }
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20);
}

}  // namespace quarnel
