// A component tree flattened into the spans the game shows: styles inherited, translations
// formatted, legacy codes applied, contents that need a world shown as the game shows them
// unresolved (or as the caller resolved them).

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/base/error.hpp"
#include "core/base/utf8.hpp"
#include "core/component/component.hpp"
#include "core/component/json.hpp"
#include "core/component/translate.hpp"
#include "core/component/tree.hpp"
#include "core/text/legacy_options.hpp"

namespace quarnel {

namespace {

// What flattening may show at most, counting each character and each span, a shared component
// each time it is shown: beyond it the tree, written out, would be larger than any reader takes.
constexpr std::uint64_t kMaxShownWeight = std::uint64_t{64} << 20;

// Java's Double.toString and Float.toString: the shortest digits that read back, as a plain
// decimal from 10^-3 to 10^7 and in computerized scientific notation ("1.0E10") outside.
std::string java_number_text(double value, bool single) {
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                               std::chars_format::scientific)
                               : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = sci[0] == '-';
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-3 && magnitude < 1e7) {
        if (exponent >= 0) {
            const auto int_digits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= int_digits) {
                out += digits + std::string(int_digits - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, int_digits) + "." + digits.substr(int_digits);
            }
        } else {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
        return out;
    }
    out += digits.substr(0, 1);
    out += '.';
    out += digits.size() > 1 ? digits.substr(1) : "0";
    out += 'E';
    out += std::to_string(exponent);
    return out;
}

std::string argument_text(const TranslationArgument& arg) {
    switch (arg.kind) {
        case TranslationArgument::Kind::Boolean: return arg.boolean ? "true" : "false";
        case TranslationArgument::Kind::Integer: return std::to_string(arg.integer);
        case TranslationArgument::Kind::Float: return java_number_text(arg.number, true);
        case TranslationArgument::Kind::Double: return java_number_text(arg.number, false);
        case TranslationArgument::Kind::Null: return "null";
        case TranslationArgument::Kind::Component: break;
    }
    return {};
}

// One piece of a format as the game cuts it: text, or the argument at an index.
struct GamePiece {
    bool argument = false;
    std::string_view text;
    std::size_t index = 0;
};

// Cuts a format into pieces by the game's rule: "%%" is "%", "%s" the next argument, "%N$s"
// argument N. Anything else with a "%" (another conversion, "%1$%", a final "%", an index out of
// range) makes the whole format invalid: false, and the game shows it raw.
bool cut_game_format(std::string_view format, std::size_t arg_count, std::vector<GamePiece>& pieces) {
    std::size_t pos = 0;
    std::size_t next_arg = 0;
    while (pos < format.size()) {
        const std::size_t percent = format.find('%', pos);
        if (percent == std::string_view::npos) {
            pieces.push_back({false, format.substr(pos), 0});
            return true;
        }
        if (percent > pos) pieces.push_back({false, format.substr(pos, percent - pos), 0});
        std::size_t i = percent + 1;
        std::size_t digits_end = i;
        while (digits_end < format.size() && format[digits_end] >= '0' && format[digits_end] <= '9') ++digits_end;
        std::optional<std::size_t> explicit_index;
        if (digits_end > i && digits_end < format.size() && format[digits_end] == '$') {
            std::size_t value = 0;
            for (std::size_t k = i; k < digits_end; ++k) {
                value = value * 10 + static_cast<std::size_t>(format[k] - '0');
                if (value > 1'000'000'000) return false;  // beyond an int: never a valid index
            }
            explicit_index = value;
            i = digits_end + 1;
        }
        if (i >= format.size()) return false;  // "%" or "%1$" at the end
        const char type = format[i];
        const bool letter = (type >= 'a' && type <= 'z') || (type >= 'A' && type <= 'Z');
        if (type == '%' && !explicit_index) {
            pieces.push_back({false, format.substr(i, 1), 0});
        } else if (type == 's') {
            const std::size_t index = explicit_index ? *explicit_index - 1 : next_arg++;
            if ((explicit_index && *explicit_index == 0) || index >= arg_count) return false;
            pieces.push_back({true, {}, index});
        } else {
            (void)letter;  // another conversion, or a "%" that starts no token
            return false;
        }
        pos = i + 1;
    }
    return true;
}

std::string without_default_namespace(std::string_view id) {
    constexpr std::string_view kDefault = "minecraft:";
    if (id.substr(0, kDefault.size()) == kDefault) id.remove_prefix(kDefault.size());
    return std::string(id);
}

// The text an object shows without a fallback: "[sprite]", "[sprite@atlas]", "[Name head]".
std::string object_text(const ObjectContent& o) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "[" + std::string.
    std::string out(1, '[');
    if (o.kind == ObjectContent::Kind::Atlas) {
        out += without_default_namespace(o.sprite);
        if (o.atlas != "minecraft:blocks") {
            out += '@';
            out += without_default_namespace(o.atlas);
        }
        out += ']';
        return out;
    }
    std::string name;
    auto parsed = read_json(o.player.json);
    if (auto* document = std::get_if<JsonDocument>(&parsed)) {
        const JsonValue root = document->root();
        if (root.kind() == JsonKind::String) {
            name = std::string(root.as_string());
        } else if (root.kind() == JsonKind::Object) {
            for (const JsonMember m : root.members()) {
                if (m.key == "name" && m.value.kind() == JsonKind::String) name = std::string(m.value.as_string());
            }
        }
    }
    if (name.empty()) return "[unknown player head]";
    out += name;
    out += " head]";
    return out;
}

class Flattener {
public:
    explicit Flattener(const FlattenOptions& options) : options_(options) {}

    Quarnel run(const Component& root) {
        const std::uint64_t weight = weight_of(root);
        if (weight > kMaxShownWeight) {
            throw LimitError(
                "component is too large to flatten: it shows more than 67108864 characters and components "
                "(a shared component counts each time it is shown)");
        }
        visit(root, ComponentStyle{});
        spans_.shrink_to_fit();
        return Quarnel(std::move(spans_));
    }

private:
    // Characters plus components shown, a shared component each time, saturating. Inside a
    // resolved answer nothing is resolved again, as the game resolves once.
    std::uint64_t weight_of(const Component& c, bool resolving = true) {
        const ComponentNode* node = c.get();
        auto& weights = resolving ? weights_ : answer_weights_;
        if (auto it = weights.find(node); it != weights.end()) return it->second;
        std::uint64_t w = 1;
        const auto add = [&](std::uint64_t v) { w = std::min(kMaxShownWeight + 1, w + v); };
        std::visit(
            [&](const auto& content) {
                using T = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<T, TextContent>) add(content.text.size());
                if constexpr (std::is_same_v<T, TranslatableContent>) {
                    add(content.key.size() + (content.fallback ? content.fallback->size() : 0));
                    for (const TranslationArgument& arg : content.args) {
                        add(arg.kind == TranslationArgument::Kind::Component ? weight_of(arg.component, resolving) : 24);
                    }
                }
                if constexpr (std::is_same_v<T, SelectorContent>) {
                    add(content.pattern.size());
                    if (content.separator) add(weight_of(content.separator, resolving));
                }
                if constexpr (std::is_same_v<T, KeybindContent>) add(content.key.size());
                if constexpr (std::is_same_v<T, ObjectContent>) {
                    add(content.sprite.size() + content.atlas.size() + content.player.json.size() + 24);
                    if (content.fallback) add(weight_of(content.fallback, resolving));
                }
                if constexpr (std::is_same_v<T, NbtContent>) {
                    if (content.separator) add(weight_of(content.separator, resolving));
                }
            },
            node->content);
        if (const Component* resolved = resolving ? resolution(*node) : nullptr) add(weight_of(*resolved, false));
        for (const Component& child : node->children) add(weight_of(child, resolving));
        weights.emplace(node, w);
        return w;
    }

    const Component* resolution(const ComponentNode& node) const {
        if (!options_.resolved || in_answer_ > 0) return nullptr;
        if (std::holds_alternative<TextContent>(node.content) || std::holds_alternative<TranslatableContent>(node.content)) {
            return nullptr;
        }
        return options_.resolved(node);
    }

    // Counts what translations add, as the JSON readers count it: each use of a format the
    // translations give (in full, its references too), and each further copy of an argument that a
    // format refers to more than once (its characters, one per span, one for the reference).
    void charge(std::size_t amount) {
        added_ += amount;
        if (added_ > kMaxTranslatedChars) throw LimitError(std::string(TranslationLimitError::message));
    }

    std::shared_ptr<const SpanExtras> extras_of(const ComponentStyle& style) {
        if (!style.font && !style.insertion && !style.shadow_color && !style.click && !style.hover) return nullptr;
        // Components in a row often share their inherited extras: keep one for them all.
        if (last_extras_ && last_extras_->font == style.font && last_extras_->insertion == style.insertion &&
            last_extras_->shadow_color == style.shadow_color && last_extras_->click == style.click &&
            last_extras_->hover == style.hover) {
            return last_extras_;
        }
        last_extras_ = span_extras(style);
        return last_extras_;
    }

    // One string shown in a style: legacy codes applied to it alone, as the game draws each
    // string of a component starting from that component's style.
    void text(std::string_view text, const ComponentStyle& style) {
        if (text.empty()) return;
        const std::size_t before = spans_.size();
        const std::optional<TextColor> color = style.color;
        const Style flags = Style::from_bits(style.flags_value & style.flags_set);
        if (options_.game_codes) {
            push_text_as_drawn(text, color, flags, spans_);
        } else {
            push_text_with_inheritance(text, color, flags, spans_);
        }
        spans_.set_extras(before, extras_of(style));
    }

    void visit(const Component& c, const ComponentStyle& parent) {
        const ComponentNode& node = c.node();
        if (const Component* resolved = resolution(node)) {
            // As the game resolves a component: the answer takes the node's place, the node's
            // own style laid over the answer's, and the node's children follow the answer's.
            const ComponentNode& answer = resolved->node();
            const ComponentStyle style = node.style.applied_to(answer.style).applied_to(parent);
            ++in_answer_;
            std::visit([&](const auto& content) { this->content(content, style); }, answer.content);
            for (const Component& child : answer.children) visit(child, style);
            --in_answer_;
            for (const Component& child : node.children) visit(child, style);
            return;
        }
        const ComponentStyle style = node.style.applied_to(parent);
        std::visit([&](const auto& content) { this->content(content, style); }, node.content);
        for (const Component& child : node.children) visit(child, style);
    }

    void content(const TextContent& t, const ComponentStyle& style) { text(t.text, style); }

    void content(const TranslatableContent& t, const ComponentStyle& style) {
        std::optional<std::string_view> format;
        if (options_.translations) format = options_.translations->find(t.key);
        if (format) charge(utf8::count(*format));
        if (!format && t.fallback) format = *t.fallback;
        if (!format) format = t.key;
        std::vector<GamePiece> pieces;
        if (!cut_game_format(*format, t.args.size(), pieces)) {
            text(*format, style);
            return;
        }
        std::vector<bool> used(t.args.size(), false);
        for (const GamePiece& piece : pieces) {
            if (!piece.argument) {
                text(piece.text, style);
                continue;
            }
            const TranslationArgument& arg = t.args[piece.index];
            // The first use of an argument is the tree's own; each further one is a copy.
            const bool copy = used[piece.index];
            used[piece.index] = true;
            const std::size_t spans_before = spans_.size();
            const std::size_t bytes_before = spans_.text().size();
            if (arg.kind == TranslationArgument::Kind::Component) {
                visit(arg.component, style);
            } else {
                text(argument_text(arg), style);
            }
            if (copy) charge(utf8::count(spans_.text().substr(bytes_before)) + (spans_.size() - spans_before) + 1);
        }
    }

    // The game shows a key it does not know as the translation of its id: a translatable
    // component of that key, format rules and all.
    void content(const KeybindContent& k, const ComponentStyle& style) {
        content(TranslatableContent{k.key, std::nullopt, {}}, style);
    }

    void content(const ScoreContent&, const ComponentStyle&) {}
    void content(const NbtContent&, const ComponentStyle&) {}
    void content(const SelectorContent& s, const ComponentStyle& style) { text(s.pattern, style); }

    void content(const ObjectContent& o, const ComponentStyle& style) {
        if (o.fallback) {
            visit(o.fallback, style);
            return;
        }
        text(object_text(o), style);
    }

    const FlattenOptions& options_;
    SpanStore spans_;
    std::unordered_map<const ComponentNode*, std::uint64_t> weights_;
    std::unordered_map<const ComponentNode*, std::uint64_t> answer_weights_;  // inside resolved answers
    int in_answer_ = 0;  // resolved answers being shown, one inside another never
    std::shared_ptr<const SpanExtras> last_extras_;
    std::size_t added_ = 0;
};

void collect_keys(const Component& c, std::vector<std::string>& keys, std::unordered_set<std::string>& seen,
                  std::unordered_set<const ComponentNode*>& visited) {
    const ComponentNode& node = c.node();
    if (!visited.insert(&node).second) return;
    const auto key = [&](const std::string& k) {
        if (seen.insert(k).second) keys.push_back(k);
    };
    if (const auto* t = std::get_if<TranslatableContent>(&node.content)) key(t->key);
    if (const auto* k = std::get_if<KeybindContent>(&node.content)) key(k->key);
    for_each_held(node, [&](const Component& held) {
        if (node.style.hover && held.get() == node.style.hover->text.get()) return;
        collect_keys(held, keys, seen, visited);
    });
}

}  // namespace

Quarnel flatten(const Component& component, const FlattenOptions& options) {
    return Flattener(options).run(component);
}

std::vector<std::string> flatten_keys(const Component& component) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    std::unordered_set<const ComponentNode*> visited;
    collect_keys(component, keys, seen, visited);
    return keys;
}

std::string hover_plain_text(const HoverEvent& hover) {
    if (hover.action != HoverAction::ShowText || !hover.text) return {};
    return component_plain_text(hover.text);
}

std::string component_plain_text(const Component& component) {
    FlattenOptions options;
    return flatten(component, options).plain_text();
}

}  // namespace quarnel
