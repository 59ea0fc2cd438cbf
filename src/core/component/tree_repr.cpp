// A component tree written as the Python expression that builds it.

#include <string>
#include <variant>

#include "core/base/hex.hpp"
#include "core/component/json.hpp"
#include "core/component/tree.hpp"

namespace quarnel {

namespace {

// A Python string literal: single quotes unless the text holds one and no double quote, the
// quote, the backslash and control characters escaped, as Python's repr() does.
void append_py_string(std::string& out, std::string_view text) {
    // Double quotes are chosen only when they save escaping: it's becomes "it's", while a text
    // holding both kinds keeps single quotes and has each ' written as \'.
    const bool double_quotes = text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    const char quote = double_quotes ? '"' : '\'';
    out.push_back(quote);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the quote that delimits this literal is escaped; the other kind falls through to
        // the last branch and is copied.
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex_byte(out, c, HexCase::Lower);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += "\\x";  // U+0080 to U+009F, which Python does not print either
            // In UTF-8 the code points U+0080 to U+00BF are C2 followed by a byte equal to the
            // code point, so C2 85 is written as \x85. The increment consumes that second byte,
            // which the loop would otherwise write again.
            append_hex_byte(out, static_cast<std::uint8_t>(text[++i]), HexCase::Lower);
        } else {
            // Other bytes from 0x80 up pass through one at a time, which leaves multi-byte UTF-8
            // characters intact.
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(quote);
}

// A JSON value as a Python literal (dict, list, str, int, float, True, False, None).
void append_py_json(std::string& out, const JsonValue& v) {
    switch (v.kind()) {
        case JsonKind::Null: out += "None"; return;
        case JsonKind::Boolean: out += v.as_bool() ? "True" : "False"; return;
        // The number goes out as the text as_string() returns, unquoted and without a conversion
        // to int or float here.
        case JsonKind::Number: out += v.as_string(); return;
        case JsonKind::String: append_py_string(out, v.as_string()); return;
        case JsonKind::Array: {
            out.push_back('[');
            bool first = true;
            for (const JsonValue e : v.elements()) {
                if (!first) out += ", ";
                first = false;
                append_py_json(out, e);
            }
            out.push_back(']');
            return;
        }
        case JsonKind::Object: {
            out.push_back('{');
            bool first = true;
            // Members keep the order members() yields, and repeated keys are not filtered; Python
            // keeps the last value when it evaluates such a dict.
            for (const JsonMember m : v.members()) {
                if (!first) out += ", ";
                first = false;
                append_py_string(out, m.key);
                out += ": ";
                append_py_json(out, m.value);
            }
            out.push_back('}');
            return;
        }
    }
}

// Parses the stored JSON text on each call and writes it as a Python literal. Text that does not
// parse into a document gives None, the same output as a JSON null.
void append_py_data(std::string& out, const JsonData& data) {
    auto parsed = read_json(data.json);
    if (auto* document = std::get_if<JsonDocument>(&parsed)) {
        append_py_json(out, document->root());
    } else {
        out += "None";
    }
}

// Appends Python call expressions to a string owned by the caller, which must outlive the object.
// The one piece of state besides that string is first_, which belongs to the argument list being
// written at the moment.
class Repr {
public:
    explicit Repr(std::string& out) : out_(out) {}

    // Each part leaves the call open for the next: content() writes the factory name, the opening
    // parenthesis and the positional arguments, style() adds keywords, and the children come last,
    // as in Component.text('a', children=[Component.text('b')]). Python rejects a positional
    // argument after a keyword, so content() has to run before style().
    void component(const Component& c) {
        const ComponentNode& node = c.node();
        out_ += "Component.";
        first_ = true;
        // The lambda's parameter hides the method of the same name, hence this->; the overload is
        // picked by the alternative the node holds.
        std::visit([&](const auto& content) { this->content(content); }, node.content);
        style(node.style);
        if (!node.children.empty()) {
            keyword("children");
            out_.push_back('[');
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                // List items are separated by index and not through next(), because first_ tracks
                // the arguments of the call, not the items of a list inside it.
                if (i > 0) out_ += ", ";
                nested(node.children[i]);
            }
            out_.push_back(']');
        }
        out_.push_back(')');
    }

    // Writes its separators literally and never touches first_, so it works both on its own and as
    // the value of a click keyword.
    void click(const ClickEvent& e) {
        out_ += "ClickEvent(";
        append_py_string(out_, click_action_name(e.action));
        out_ += ", ";
        // The second argument depends on the action: a page number is a bare integer (3, not '3'),
        // a dialog with data is a Python literal, and everything else, including a dialog without
        // data, is the quoted value.
        if (e.action == ClickAction::ChangePage) {
            out_ += std::to_string(e.page);
        } else if (e.action == ClickAction::ShowDialog && e.data) {
            append_py_data(out_, *e.data);
        } else {
            append_py_string(out_, e.value);
        }
        // A custom action has already written its value as the second argument; its data follows
        // as a separate keyword, and only when there is some.
        if (e.action == ClickAction::Custom && e.data) {
            out_ += ", payload=";
            append_py_data(out_, *e.data);
        }
        out_.push_back(')');
    }

    void hover(const HoverEvent& e) {
        switch (e.action) {
            case HoverAction::ShowText:
                out_ += "HoverEvent.show_text(";
                nested(e.text);
                break;
            case HoverAction::ShowItem:
                out_ += "HoverEvent.show_item(";
                append_py_string(out_, e.id);
                // A count of 1 is left out; any other, 0 included, is written.
                if (e.count != 1) out_ += ", count=" + std::to_string(e.count);
                if (e.components) {
                    out_ += ", components=";
                    append_py_data(out_, *e.components);
                }
                if (e.tag) {
                    out_ += ", tag=";
                    append_py_string(out_, *e.tag);
                }
                break;
            case HoverAction::ShowEntity:
                out_ += "HoverEvent.show_entity(";
                append_py_string(out_, e.id);
                out_ += ", ";
                append_py_string(out_, uuid_text(e.uuid));
                // The text field serves as the entity's name here and is optional, whereas
                // ShowText writes it unconditionally.
                if (e.text) {
                    out_ += ", name=";
                    nested(e.text);
                }
                break;
        }
        out_.push_back(')');
    }

private:
    // Writes a component inside another expression. component() restarts first_ for its own
    // argument list, so the outer list's value is saved and put back.
    void nested(const Component& c) {
        const bool saved = first_;
        component(c);
        first_ = saved;
    }
    // The separator before an argument: nothing before the first.
    void next() {
        if (!first_) out_ += ", ";
        first_ = false;
    }
    // Writes only the separator and "name="; the caller must append the value straight after it.
    void keyword(std::string_view name) {
        next();
        out_ += name;
        out_.push_back('=');
    }
    void string_arg(std::string_view value) {
        next();
        append_py_string(out_, value);
    }
    void string_keyword(std::string_view name, std::string_view value) {
        keyword(name);
        append_py_string(out_, value);
    }
    // An empty component writes nothing at all, not even the keyword, so callers need no test of
    // their own.
    void component_keyword(std::string_view name, const Component& c) {
        if (!c) return;
        keyword(name);
        nested(c);
    }

    // Like the other content() overloads, leaves the parenthesis open for component() to close.
    // The text is written even when empty, giving text('').
    void content(const TextContent& t) {
        out_ += "text(";
        string_arg(t.text);
    }
    void content(const TranslatableContent& t) {
        out_ += "translatable(";
        string_arg(t.key);
        if (!t.args.empty()) {
            keyword("args");
            out_.push_back('[');
            for (std::size_t i = 0; i < t.args.size(); ++i) {
                if (i > 0) out_ += ", ";
                const TranslationArgument& arg = t.args[i];
                switch (arg.kind) {
                    case TranslationArgument::Kind::Component: nested(arg.component); break;
                    case TranslationArgument::Kind::Boolean: out_ += arg.boolean ? "True" : "False"; break;
                    case TranslationArgument::Kind::Integer: out_ += std::to_string(arg.integer); break;
                    case TranslationArgument::Kind::Float:
                    case TranslationArgument::Kind::Double: {
                        std::string number = number_json(arg.number, false);
                        // Digits alone would read back in Python as an int, so 3 becomes 3.0; 0.5
                        // and 1e20 already read as floats and stay as they are.
                        if (number.find_first_of(".e") == std::string::npos) number += ".0";
                        out_ += number;
                        break;
                    }
                    case TranslationArgument::Kind::Null: out_ += "None"; break;
                }
            }
            out_.push_back(']');
        }
        // Tested for presence, not for content: a fallback that is set but empty is still written
        // as fallback=''.
        if (t.fallback) string_keyword("fallback", *t.fallback);
    }
    void content(const ScoreContent& s) {
        out_ += "score(";
        string_arg(s.name);
        string_arg(s.objective);
    }
    void content(const SelectorContent& s) {
        out_ += "selector(";
        string_arg(s.pattern);
        component_keyword("separator", s.separator);
    }
    void content(const KeybindContent& k) {
        out_ += "keybind(";
        string_arg(k.key);
    }
    void content(const NbtContent& n) {
        out_ += "nbt(";
        string_arg(n.path);
        // The name of the source becomes the keyword itself, unquoted, so nbt_source_name() must
        // return a valid Python identifier.
        string_keyword(nbt_source_name(n.source), n.source_value);
        if (n.interpret) {
            keyword("interpret");
            out_ += "True";
        }
        if (n.plain) {
            keyword("plain");
            out_ += "True";
        }
        component_keyword("separator", n.separator);
    }
    void content(const ObjectContent& o) {
        if (o.kind == ObjectContent::Kind::Atlas) {
            out_ += "sprite(";
            string_arg(o.sprite);
            // The atlas is written only when it differs from this value; likewise, hat below
            // appears only when it is False.
            if (o.atlas != "minecraft:blocks") string_keyword("atlas", o.atlas);
        } else {
            out_ += "player_head(";
            // The player is a positional argument but not a string, so the separator is requested
            // by hand instead of through string_arg().
            next();
            append_py_data(out_, o.player);
            if (!o.hat) {
                keyword("hat");
                out_ += "False";
            }
        }
        component_keyword("fallback", o.fallback);
    }

    // Adds a keyword for each field that is set; an unset field leaves no trace, so a component
    // without styling gets no style arguments.
    void style(const ComponentStyle& s) {
        if (s.color) {
            keyword("color");
            append_py_string(out_, s.color->is_named() ? std::string(name(s.color->named_color())) : s.color->to_hex());
        }
        if (s.shadow_color) {
            keyword("shadow_color");
            out_ += std::to_string(*s.shadow_color);
        }
        for (const StyleFlag& flag : kStyleFlags) {
            // A flag has three states: unset writes nothing, while set to false writes False
            // explicitly. The condition tests whether it is set, and *on is the value.
            if (const auto on = s.flag(flag.bit)) {
                keyword(flag.json_key);
                out_ += *on ? "True" : "False";
            }
        }
        if (s.font) string_keyword("font", *s.font);
        if (s.insertion) string_keyword("insertion", *s.insertion);
        if (s.click) {
            keyword("click");
            click(*s.click);
        }
        if (s.hover) {
            keyword("hover");
            const bool saved = first_;
            hover(*s.hover);
            first_ = saved;
        }
    }

    std::string& out_;
    // True until the current call has its first argument; next() clears it and component() sets it
    // again.
    bool first_ = true;
};

}  // namespace

// The temporary Repr holds a reference to out and is gone before out is returned.
std::string component_repr(const Component& component) {
    std::string out;
    Repr(out).component(component);
    return out;
}

// Gives the same text that follows click= in the repr of a component carrying this event.
std::string click_event_repr(const ClickEvent& event) {
    std::string out;
    Repr(out).click(event);
    return out;
}

std::string hover_event_repr(const HoverEvent& event) {
    std::string out;
    Repr(out).hover(event);
    return out;
}

}  // namespace quarnel
