#include "core/json/component.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "core/json/json_reader.hpp"
#include "core/text/legacy_codes.hpp"
#include "core/text/legacy_options.hpp"
#include "core/json/translate.hpp"
#include "core/base/utf8.hpp"

namespace quarnel {
namespace {

// The members a component is read by, found in one walk over the object. A repeated key counts by
// its last occurrence, whatever the kind of its value.
struct ComponentMembers {
    std::optional<JsonValue> color;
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
        if (name == key) found = value;
    }
    return found;
}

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
            for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
                if (key == kStyleFlags[i].json_key) found.flags[i] = value;
            }
        }
    }
    return found;
}

bool is(const std::optional<JsonValue>& value, JsonKind kind) noexcept { return value && value->kind() == kind; }

// Counts what translations add to a read; false, and the read marked, once it passes the limit.
bool admit(ComponentRead& read, std::size_t units) noexcept {
    if (read.over_limit || units > kMaxTranslatedChars - read.translated_chars) {
        read.over_limit = true;
        return false;
    }
    read.translated_chars += units;
    return true;
}

// Reads a value tree into spans. The walk keeps its open work in a list of its own instead of
// recursing, so that nesting, translations inside arguments inside translations included, costs
// heap rather than call stack: a read must work at the depth limit on the smallest thread stack
// Python allows.
class TreeWalk {
public:
    explicit TreeWalk(ComponentRead& read) noexcept : read_(read) {}

    void run(const JsonValue& root, std::optional<TextColor> color, Style style, SpanStore& spans) {
        visit(root, {color, style, &spans});
        while (!frames_.empty() && !read_.over_limit) {
            Frame& top = frames_.back();
            if (auto* elements = std::get_if<Elements>(&top)) {
                if (elements->next == elements->end) {
                    frames_.pop_back();
                    continue;
                }
                const JsonValue value = *elements->next;
                ++elements->next;
                const Inherited inherited = elements->inherited;
                visit(value, inherited);  // may add frames, and move this one: `elements` is not used again
            } else if (auto* rest = std::get_if<ComponentRest>(&top)) {
                const ComponentRest taken = *rest;
                frames_.pop_back();
                finish_component(taken);
            } else {
                step_translation(frames_.size() - 1);
            }
        }
    }

private:
    // What a value's spans inherit, and where they go.
    struct Inherited {
        std::optional<TextColor> color;
        Style style;
        SpanStore* spans;
    };

    // A translation's arguments, each read into spans of its own the first time the format
    // refers to it. Held on the heap, so that the frames reading an argument can write to its
    // spans while the list of frames grows.
    struct Arguments {
        std::vector<JsonValue> values;
        std::vector<SpanStore> spans;
        std::vector<std::size_t> uses_left;  // references to each still to be placed
        std::vector<bool> read;
    };

    // The values of an array (or "extra") still to read.
    struct Elements {
        JsonElements::Iterator next;
        JsonElements::Iterator end;
        Inherited inherited;
    };
    // What a component reads after its translation: run-time contents, then "extra".
    struct ComponentRest {
        std::optional<JsonValue> score;
        std::optional<JsonValue> keybind;
        std::optional<JsonValue> extra;
        Inherited inherited;  // the component's own colour and style
    };
    // A format being written, up to the argument whose spans are being read.
    struct Translation {
        FormatScanner scanner;
        std::string text;  // the text since the last reference, "%%" already turned into "%"
        std::unique_ptr<Arguments> arguments;
        std::size_t pending;  // the argument being read, placed once its frames are done
        Inherited inherited;
    };
    using Frame = std::variant<Elements, ComponentRest, Translation>;
    static constexpr std::size_t kNoArgument = SIZE_MAX;

    void visit(const JsonValue& value, const Inherited& inherited) {
        switch (value.kind()) {
            case JsonKind::String:
                push_component_text(value.as_string(), inherited.color, inherited.style, *inherited.spans,
                                    read_.options);
                break;
            case JsonKind::Array: {
                // A plain sequence: every element inherits from the array's parent, none from its sibling.
                const JsonElements elements = value.elements();
                frames_.push_back(Elements{elements.begin(), elements.end(), inherited});
                break;
            }
            case JsonKind::Object:
                component(value, inherited);
                break;
            case JsonKind::Null:
            case JsonKind::Boolean:
            case JsonKind::Number:
                break;
        }
    }

    // Colour, flags, text, translate, score and keybind, extra: always in this order, whatever
    // the order in the source.
    void component(const JsonValue& object, Inherited inherited) {
        const ComponentMembers members = find_component_members(object);
        if (is(members.color, JsonKind::String)) {
            if (const auto parsed = TextColor::parse(members.color->as_string())) inherited.color = parsed;
        }
        for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
            if (is(members.flags[i], JsonKind::Boolean)) inherited.style.*kStyleFlags[i].member = members.flags[i]->as_bool();
        }
        SpanStore& spans = *inherited.spans;
        if (is(members.text, JsonKind::String)) {
            push_component_text(members.text->as_string(), inherited.color, inherited.style, spans, read_.options);
        }
        ComponentRest rest{members.score, members.keybind, members.extra, inherited};
        if (is(members.translate, JsonKind::String)) {
            // A translate component shows its key unless translations give it a format: the key's
            // own, or else its fallback.
            const std::string_view key = members.translate->as_string();
            std::optional<std::string_view> format;
            if (read_.options.translations) {
                format = read_.options.translations->find(key);
                if (!format && is(members.fallback, JsonKind::String)) format = members.fallback->as_string();
            }
            if (format) {
                // Each use of a format counts in full, its references too: scanning it is work as
                // well, and a format that refers to missing arguments only would otherwise cost
                // nothing however often it was used.
                if (!admit(read_, utf8::count(*format))) return;
                frames_.push_back(std::move(rest));
                frames_.push_back(Translation{FormatScanner(*format), {}, arguments(members.with, *format),
                                              kNoArgument, inherited});
                return;
            }
            spans.append(key, inherited.color, inherited.style);
        }
        finish_component(rest);
    }

    // What the game fills in at run time, shown where translations are given (a score's value, a
    // keybind's translation or else its key), then the children.
    void finish_component(const ComponentRest& rest) {
        const Inherited& own = rest.inherited;
        if (read_.options.translations) {
            if (is(rest.score, JsonKind::Object)) {
                const std::optional<JsonValue> value = last_member(*rest.score, "value");
                if (is(value, JsonKind::String)) {
                    push_component_text(value->as_string(), own.color, own.style, *own.spans, read_.options);
                }
            }
            if (is(rest.keybind, JsonKind::String)) {
                const std::string_view key = rest.keybind->as_string();
                if (const auto translation = read_.options.translations->find(key)) {
                    if (!admit(read_, utf8::count(*translation))) return;
                    push_component_text(*translation, own.color, own.style, *own.spans, read_.options);
                } else {
                    own.spans->append(key, own.color, own.style);
                }
            }
        }
        if (is(rest.extra, JsonKind::Array)) {
            const JsonElements children = rest.extra->elements();
            frames_.push_back(Elements{children.begin(), children.end(), own});
        }
    }

    static std::unique_ptr<Arguments> arguments(const std::optional<JsonValue>& with, std::string_view format) {
        auto arguments = std::make_unique<Arguments>();
        if (is(with, JsonKind::Array)) {
            for (const JsonValue element : with->elements()) arguments->values.push_back(element);
        }
        const std::size_t count = arguments->values.size();
        arguments->spans.resize(count);
        arguments->uses_left.assign(count, 0);
        arguments->read.assign(count, false);
        FormatScanner scanner(format);
        for (FormatPiece piece; scanner.next(piece);) {
            if (piece.kind == FormatPiece::Kind::Argument && piece.argument < count) ++arguments->uses_left[piece.argument];
        }
        return arguments;
    }

    // Writes the format of frames_[index] up to the next argument not yet read, whose value then
    // goes to the walk with the argument's own spans as its destination; this frame places those
    // spans when it is on top again. The frame is taken again by index after each visit, which
    // may grow the list of frames.
    void step_translation(std::size_t index) {
        auto* translation = &std::get<Translation>(frames_[index]);
        if (translation->pending != kNoArgument) {
            place(*translation, std::exchange(translation->pending, kNoArgument));
        }
        for (FormatPiece piece; !read_.over_limit && translation->scanner.next(piece);) {
            if (piece.kind == FormatPiece::Kind::Text) {
                translation->text += piece.text;
                continue;
            }
            const Inherited& inherited = translation->inherited;
            push_component_text(translation->text, inherited.color, inherited.style, *inherited.spans,
                                read_.options);
            translation->text.clear();
            Arguments& arguments = *translation->arguments;
            const std::size_t argument = piece.argument;
            if (argument >= arguments.values.size()) continue;  // a reference past the last argument is empty
            if (!arguments.read[argument]) {
                arguments.read[argument] = true;
                translation->pending = argument;
                const std::size_t frames_before = frames_.size();
                visit(arguments.values[argument],
                      {inherited.color, inherited.style, &arguments.spans[argument]});
                if (frames_.size() != frames_before) return;
                translation = &std::get<Translation>(frames_[index]);
                translation->pending = kNoArgument;
            }
            place(*translation, argument);
        }
        if (read_.over_limit) return;
        const Inherited& inherited = translation->inherited;
        push_component_text(translation->text, inherited.color, inherited.style, *inherited.spans, read_.options);
        frames_.pop_back();
    }

    // Appends an argument's spans where the format refers to it. Its last use hands them over;
    // every earlier use copies them, each character and each span counted against the limit,
    // so that empty spans repeated inside arguments cannot grow the work without bound either.
    void place(Translation& translation, std::size_t argument) {
        Arguments& arguments = *translation.arguments;
        SpanStore& read = arguments.spans[argument];
        SpanStore& spans = *translation.inherited.spans;
        if (--arguments.uses_left[argument] == 0) {
            spans.append(read.spans());
            read = SpanStore();
        } else if (admit(read_, utf8::count(read.text()) + read.size() + 1)) {
            spans.append(read.spans());
        }
    }

    ComponentRead& read_;
    std::vector<Frame> frames_;
};

void append_escaped(std::string& out, std::string_view text) {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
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
    std::size_t size = kEmptyComponent.size() + span.text.size();
    if (span.color) size += std::string_view(R"(,"color":"light_purple")").size();
    for (const StyleFlag& flag : kStyleFlags) {
        if (span.style.*flag.member) size += flag.json_key.size() + std::string_view(R"(,"":true)").size();
    }
    return size;
}


// --- Reading a document straight into spans -------------------------------------------------
// parse_json (and from_json without translations) never needs the value tree: the syntax reader
// hands its pieces to ComponentSink, which keeps only what the component rules read, in a small
// tree of its own. Values no component reads (events, unknown keys, "with" without translations)
// are checked by the reader and leave nothing behind. Members are settled as they arrive (the
// last of a repeated key replacing the earlier ones, whatever its kind), and the spans are written
// in one walk once the document has proved well formed: an object's colour, flags and text may
// follow its "extra" in the source, and a fault anywhere must leave no result at all.

// Where a kept string lies: in the source or in the read's decoded buffer. Documents of 2 GiB and
// more are read through the tree instead, so 31 bits hold any position and length.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t length : 31 = 0;
    std::uint32_t decoded : 1 = 0;
};

enum class NodeKind : std::uint8_t {
    Text,    // a bare string component
    List,    // an array component: its elements follow it
    Object,  // a component object: the elements of its (last) "extra" follow it
};

// push_text_with_inheritance over a packed colour and flags: the pieces the legacy reader would
// make are written straight into the spans, and taken back when none has a colour of its own, so
// that the text is kept whole.
void append_with_inheritance(std::string_view text, PackedColor color, std::uint8_t style, SpanStore& spans) {
    if (scan::find(text, kSectionSignUtf8, 0) == std::string_view::npos) {
        if (!text.empty()) spans.append(text, color, style);
        return;
    }
    const std::size_t spans_before = spans.size();
    const std::size_t bytes_before = spans.text().size();
    PackedColor code_color = 0;  // what the codes read so far give, as the legacy reader reads them
    std::uint8_t code_style = 0;
    bool any_color = false;
    std::size_t run_start = 0;
    const auto end_run = [&](std::size_t run_end) {
        if (run_end == run_start) return;
        spans.append(text.substr(run_start, run_end - run_start), code_color != 0 ? code_color : color,
                     static_cast<std::uint8_t>(code_style | style));
        any_color |= code_color != 0;
    };
    for_each_legacy_code(text, [&](const LegacyCode& code) {
        if (!code.code) return;  // a final "§" has no code character and stays in the text
        end_run(code.sign);
        run_start = code.end;
        apply_legacy_code(*code.code, code_color, code_style);
    });
    end_run(text.size());
    if (!any_color) {
        spans.truncate(spans_before, bytes_before);
        spans.append(text, color, style);
    }
}

// Kept small: a document of many small components holds one node per component.
struct ComponentNode {
    TextRef text;  // a Text's string, an Object's "text"
    TextRef translate;
    std::uint32_t extra_begin = 0;  // the nodes of the last "extra"'s elements
    std::uint32_t extra_end = 0;
    std::uint32_t end = 0;  // a List or Object: one past the nodes inside it
    PackedColor color = 0;  // the last "color", when it is a string naming a colour; else none (0)
    // The flags given by a boolean as their last member, as pack(Style) bits, and their values;
    // a flag given by anything else, or by none, keeps the inherited value.
    std::uint8_t flags_given = 0;
    std::uint8_t flag_values = 0;
    NodeKind kind = NodeKind::Text;
    bool has_text = false;       // the last "text" is a string
    bool has_translate = false;  // the last "translate" is a string
    bool has_extra = false;      // the last "extra" is an array
    bool text_may_hold_codes = true;  // false when `text` surely holds no section sign
};
static_assert(sizeof(ComponentNode) <= 44);

// The largest document read without the tree.
inline constexpr std::size_t kMaxStreamedBytes = 0x7FFF'FFFFu;

// The members a component reads without translations.
enum class Member : std::uint8_t { Other, Text, Translate, Color, Extra, Flag };

struct KeyMeaning {
    Member member = Member::Other;
    std::uint8_t flag = 0;  // for Member::Flag, the index in kStyleFlags
};

// The index in kStyleFlags of the flag read from `key`.
consteval std::uint8_t flag_index(std::string_view key) {
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
        if (kStyleFlags[i].json_key == key) return static_cast<std::uint8_t>(i);
    }
    throw "not a flag";
}

// Compares with a fixed name, which the compiler turns into a few loads instead of a call.
template <std::size_t N>
bool is_key(std::string_view key, const char (&name)[N]) noexcept {
    return std::memcmp(key.data(), name, N - 1) == 0;
}

// Looked up by length first: every key costs one or two fixed-size comparisons at most.
KeyMeaning meaning_of(std::string_view key) noexcept {
    switch (key.size()) {
        case 4:
            if (is_key(key, "text")) return {Member::Text};
            if (is_key(key, "bold")) return {Member::Flag, flag_index("bold")};
            break;
        case 5:
            if (is_key(key, "color")) return {Member::Color};
            if (is_key(key, "extra")) return {Member::Extra};
            break;
        case 6:
            if (is_key(key, "italic")) return {Member::Flag, flag_index("italic")};
            break;
        case 9:
            if (is_key(key, "translate")) return {Member::Translate};
            break;
        case 10:
            if (is_key(key, "underlined")) return {Member::Flag, flag_index("underlined")};
            if (is_key(key, "obfuscated")) return {Member::Flag, flag_index("obfuscated")};
            break;
        case 13:
            if (is_key(key, "strikethrough")) return {Member::Flag, flag_index("strikethrough")};
            break;
        default:
            break;
    }
    return {};
}

// What one read keeps; reused from read to read on a thread, so that small documents cost no
// allocations for it.
struct ComponentScratch {
    std::vector<ComponentNode> nodes;
    std::string decoded;
    // The spans the walk writes, copied into the result's one block of exactly its size at the
    // end, whatever it took to write them.
    SpanStore spans;
    bool in_use = false;

    std::size_t bytes() const noexcept {
        return nodes.capacity() * sizeof(ComponentNode) + decoded.capacity() + spans.capacity_bytes();
    }
};

class ComponentSink {
public:
    ComponentSink(std::vector<ComponentNode>& nodes, std::string& decoded) noexcept : nodes_(nodes), decoded_(decoded) {}

    std::string& decoded() noexcept { return decoded_; }

    void open_array() {
        if (skipped_depth_ > 0) {
            ++skipped_depth_;
        } else if (in_component_slot()) {
            push_frame(Role::List, add_node(NodeKind::List));
        } else if (meaning_.member == Member::Extra) {
            push_frame(Role::Extra, frames_[depth_ - 1].node);
            frames_[depth_ - 1].start = size();  // the new frame's
        } else {
            other_value();
            skipped_depth_ = 1;
        }
    }

    void open_object() {
        if (skipped_depth_ > 0) {
            ++skipped_depth_;
        } else if (in_component_slot()) {
            push_frame(Role::Object, add_node(NodeKind::Object));
        } else {
            other_value();
            skipped_depth_ = 1;
        }
    }

    void close() noexcept {
        if (skipped_depth_ > 0) {
            --skipped_depth_;
            return;
        }
        const Frame& frame = frames_[--depth_];
        ComponentNode& node = nodes_[frame.node];
        if (frame.role == Role::Extra) {
            node.has_extra = true;
            node.extra_begin = frame.start;
            node.extra_end = size();
        } else {
            node.end = size();
        }
    }

    void key(const json_detail::JsonText& text) {
        if (skipped_depth_ == 0) meaning_ = meaning_of(text.text);
        release(text);
    }

    // The keys components read, found from their first byte without reading them as strings.
    std::size_t known_key(std::string_view rest) noexcept {
        KeyMeaning meaning;
        std::size_t length = 0;
        // A fixed name compared with a fixed size: a few loads, no call.
        const auto is = [&]<std::size_t N>(const char (&quoted_key)[N], KeyMeaning its_meaning) {
            if (rest.size() < N - 1 || std::memcmp(rest.data(), quoted_key, N - 1) != 0) return false;
            meaning = its_meaning;
            length = N - 1;
            return true;
        };
        if (rest.empty()) return 0;
        // "text" first, the most frequent by far.
        if (!is("text\"", {Member::Text})) {
            switch (rest.front()) {
                case 't': is("translate\"", {Member::Translate}); break;
                case 'c': is("color\"", {Member::Color}); break;
                case 'e': is("extra\"", {Member::Extra}); break;
                case 'b': is("bold\"", {Member::Flag, flag_index("bold")}); break;
                case 'i': is("italic\"", {Member::Flag, flag_index("italic")}); break;
                case 'u': is("underlined\"", {Member::Flag, flag_index("underlined")}); break;
                case 's': is("strikethrough\"", {Member::Flag, flag_index("strikethrough")}); break;
                case 'o': is("obfuscated\"", {Member::Flag, flag_index("obfuscated")}); break;
                default: break;
            }
        }
        if (length != 0 && skipped_depth_ == 0) meaning_ = meaning;
        return length;
    }

    void string(const json_detail::JsonText& text) {
        if (skipped_depth_ > 0) return release(text);
        const TextRef ref{static_cast<std::uint32_t>(text.offset), static_cast<std::uint32_t>(text.text.size()),
                          text.decoded ? 1u : 0u};
        if (in_component_slot()) {
            ComponentNode& node = add_node(NodeKind::Text);
            node.text = ref;
            node.text_may_hold_codes = text.may_hold_section_sign;
            return;
        }
        ComponentNode& object = nodes_[frames_[depth_ - 1].node];
        switch (meaning_.member) {
            case Member::Text:
                object.has_text = true;
                object.text = ref;
                object.text_may_hold_codes = text.may_hold_section_sign;
                return;
            case Member::Translate:
                object.has_translate = true;
                object.translate = ref;
                return;
            case Member::Color: object.color = pack(TextColor::parse(text.text)); break;
            case Member::Flag: object.flags_given &= static_cast<std::uint8_t>(~flag_bit()); break;
            case Member::Extra: object.has_extra = false; break;
            case Member::Other: break;
        }
        release(text);
    }

    void number(std::size_t /*offset*/, std::size_t /*length*/) noexcept {
        if (skipped_depth_ == 0 && !in_component_slot()) other_value();
    }

    void literal(JsonKind kind, bool value) noexcept {
        if (skipped_depth_ > 0 || in_component_slot()) return;
        if (kind == JsonKind::Boolean && meaning_.member == Member::Flag) {
            ComponentNode& object = nodes_[frames_[depth_ - 1].node];
            object.flags_given |= flag_bit();
            object.flag_values = static_cast<std::uint8_t>(value ? object.flag_values | flag_bit()
                                                                 : object.flag_values & ~flag_bit());
            return;
        }
        other_value();
    }

private:
    enum class Role : std::uint8_t {
        List,    // an array component; node is its List node
        Extra,   // the array of an "extra" member; node is the object
        Object,  // a component object
    };
    struct Frame {
        Role role;
        std::uint32_t node;
        std::uint32_t start;  // an Extra: the node of its first element
    };

    // Whether the next value is a component: the document itself, or an element of an array
    // component or of an "extra"; otherwise it is a member of the object on top.
    bool in_component_slot() const noexcept { return depth_ == 0 || frames_[depth_ - 1].role != Role::Object; }

    ComponentNode& add_node(NodeKind kind) {
        ComponentNode& node = nodes_.emplace_back();
        node.kind = kind;
        return node;
    }
    void push_frame(Role role, ComponentNode& node) { push_frame(role, static_cast<std::uint32_t>(&node - nodes_.data())); }
    void push_frame(Role role, std::uint32_t node) noexcept { frames_[depth_++] = Frame{role, node, 0}; }
    // Every value takes at least a byte of the document, so the count of nodes fits too.
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(nodes_.size()); }

    // A member's value that is not what the member reads: it counts as the member's last
    // occurrence, so an earlier good value no longer stands.
    void other_value() noexcept {
        ComponentNode& object = nodes_[frames_[depth_ - 1].node];
        switch (meaning_.member) {
            case Member::Text: object.has_text = false; break;
            case Member::Translate: object.has_translate = false; break;
            case Member::Color: object.color = 0; break;
            case Member::Flag: object.flags_given &= static_cast<std::uint8_t>(~flag_bit()); break;
            case Member::Extra: object.has_extra = false; break;
            case Member::Other: break;
        }
    }

    // The pack(Style) bit of the flag the current member sets.
    std::uint8_t flag_bit() const noexcept { return static_cast<std::uint8_t>(1u << meaning_.flag); }
    static_assert([] {
        for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
            Style only{};
            only.*kStyleFlags[i].member = true;
            if (pack(only) != 1u << i) return false;
        }
        return true;
    }(), "the packed bits follow kStyleFlags' order");

    // Gives back the decoded buffer's tail that a string not kept took.
    void release(const json_detail::JsonText& text) noexcept {
        if (text.decoded) decoded_.resize(text.offset);
    }

    std::vector<ComponentNode>& nodes_;
    std::string& decoded_;
    // The open containers outside skipped values; the reader opens at most kJsonMaxDepth, and
    // only the levels below depth_ are read.
    std::array<Frame, kJsonMaxDepth> frames_;
    std::size_t depth_ = 0;
    std::size_t skipped_depth_ = 0;  // open containers inside a value no component reads
    KeyMeaning meaning_;             // of the key the next member value belongs to
};

// Writes the spans of a read's nodes, in the order extract_spans gives them.
class ComponentWalk {
public:
    ComponentWalk(const std::vector<ComponentNode>& nodes, std::string_view source, std::string_view decoded,
                  const ComponentOptions& options, SpanStore& spans) noexcept
        : nodes_(nodes), source_(source), decoded_(decoded), options_(options), spans_(spans) {}

    void run() {
        if (!nodes_.empty()) write(0, 0, 0);
    }

private:
    // The nodes nest as the document's arrays and objects do, so the recursion is bounded by
    // kJsonMaxDepth. Colour and style travel packed, as the spans keep them.
    void write(std::size_t index, PackedColor color, std::uint8_t style) {
        const ComponentNode& node = nodes_[index];
        switch (node.kind) {
            case NodeKind::Text:
                write_text(node, color, style);
                return;
            case NodeKind::List:
                write_all(index + 1, node.end, color, style);
                return;
            case NodeKind::Object:
                break;
        }
        if (node.color != 0) color = node.color;
        style = static_cast<std::uint8_t>((style & ~node.flags_given) | (node.flag_values & node.flags_given));
        if (node.has_text) write_text(node, color, style);
        if (node.has_translate) spans_.append(view(node.translate), color, style);
        if (node.has_extra) write_all(node.extra_begin, node.extra_end, color, style);
    }

    // A text without a section sign has no legacy code: read with inheritance it is one span as
    // it stands, or none when empty.
    void write_text(const ComponentNode& node, PackedColor color, std::uint8_t style) {
        const std::string_view text = view(node.text);
        if (options_.game_codes) {
            push_text_as_drawn(text, unpack_color(color), unpack_style(style), spans_);
        } else if (node.text_may_hold_codes) {
            append_with_inheritance(text, color, style, spans_);
        } else if (!text.empty()) {
            spans_.append(text, color, style);
        }
    }

    // The components whose nodes start at `first`, one after the other up to `end`.
    void write_all(std::size_t first, std::size_t end, PackedColor color, std::uint8_t style) {
        for (std::size_t i = first; i < end; i = end_of(i)) write(i, color, style);
    }

    std::size_t end_of(std::size_t index) const noexcept {
        const ComponentNode& node = nodes_[index];
        return node.kind == NodeKind::Text ? index + 1 : node.end;
    }
    std::string_view view(const TextRef& ref) const noexcept {
        // Every reference lies inside its text: no bounds to check.
        return std::string_view((ref.decoded != 0 ? decoded_ : source_).data() + ref.offset, ref.length);
    }

    const std::vector<ComponentNode>& nodes_;
    std::string_view source_;
    std::string_view decoded_;
    const ComponentOptions& options_;
    SpanStore& spans_;
};

template <bool kKnownUtf8>
std::variant<Quarnel, ParseError> read_component_json(std::string_view text, const ComponentOptions& options,
                                                      ComponentScratch& scratch) {
    scratch.nodes.clear();
    scratch.decoded.clear();
    ComponentSink sink(scratch.nodes, scratch.decoded);
    json_detail::JsonSyntaxReader<ComponentSink, kKnownUtf8> reader(text, sink);
    if (!reader.run()) return ParseError{reader.fault().message()};
    scratch.spans.clear();
    ComponentWalk(scratch.nodes, text, scratch.decoded, options, scratch.spans).run();
    return Quarnel(scratch.spans.compact_copy());
}

std::variant<Quarnel, ParseError> read_streamed(std::string_view text, const ComponentOptions& options,
                                                ComponentScratch& scratch, JsonBytes bytes) {
    if (bytes == JsonBytes::KnownUtf8) return read_component_json<true>(text, options, scratch);
    return read_component_json<false>(text, options, scratch);
}

// A thread's scratch stays allocated between reads up to about this many bytes; a larger
// document's is given back at once.
constexpr std::size_t kKeptScratchBytes = 256 * 1024;

}  // namespace

std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text) {
    return try_parse_json_component(text, false);
}

std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text, bool game_codes) {
    return try_parse_json_component(text, game_codes, JsonBytes::Unchecked);
}

std::variant<Quarnel, ParseError> try_parse_json_component(std::string_view text, bool game_codes, JsonBytes bytes) {
    ComponentOptions options;
    options.game_codes = game_codes;
    thread_local ComponentScratch t_scratch;
    if (text.size() > kMaxStreamedBytes) {
        auto document = read_json(text);
        if (const auto* fault = std::get_if<JsonFault>(&document)) return ParseError{fault->message()};
        auto read = read_component(std::get<JsonDocument>(document).root(), options);
        return std::get<Quarnel>(std::move(read));  // without translations a read cannot fail
    }
    if (t_scratch.in_use) {  // a read inside a read (none happens today) gets scratch of its own
        ComponentScratch own;
        return read_streamed(text, options, own, bytes);
    }
    t_scratch.in_use = true;
    struct Release {
        ComponentScratch& scratch;
        ~Release() {
            scratch.in_use = false;
            if (scratch.bytes() > kKeptScratchBytes) scratch = ComponentScratch{};
        }
    } release{t_scratch};
    return read_streamed(text, options, t_scratch, bytes);
}

std::variant<Quarnel, TranslationLimitError> read_component(const JsonValue& root, const ComponentOptions& options) {
    ComponentRead read{options};
    SpanStore spans;
    TreeWalk(read).run(root, std::nullopt, Style{}, spans);
    if (read.over_limit) return TranslationLimitError{};
    spans.shrink_to_fit();
    return Quarnel(std::move(spans));
}

void extract_spans(const JsonValue& value, std::optional<TextColor> color, Style style, SpanStore& spans) {
    ComponentRead read;
    TreeWalk(read).run(value, color, style, spans);
}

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
    append_with_inheritance(text, pack(color), pack(style), spans);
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
    std::size_t estimate = kEmptyComponent.size() + 2;
    for (const SpanView span : spans) estimate += span_object_size_hint(span) + 1;
    std::string out;
    out.reserve(estimate);
    out.push_back('[');
    out += kEmptyComponent;
    for (const SpanView span : spans) {
        out.push_back(',');
        append_span(out, span);
    }
    out.push_back(']');
    return out;
}

}  // namespace quarnel
