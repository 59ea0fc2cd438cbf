// The streamed component reader: the syntax reader's pieces go to ComponentSink, and ComponentWalk
// writes the spans of what it kept.

#include "core/component/component.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "core/component/component_keys.hpp"
#include "core/component/json_reader.hpp"
#include "core/text/legacy_options.hpp"

namespace quarnel {
namespace {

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

// Kept small: a document of many small components holds one node per component.
struct ComponentNode {
    TextRef text;  // a Text's string, an Object's "text"
    TextRef translate;
    std::uint32_t extra_begin = 0;  // the nodes of the last "extra"'s elements
    std::uint32_t extra_end = 0;
    std::uint32_t end = 0;  // a List or Object: one past the nodes inside it
    PackedColor color = 0;  // the last "color", when it is a string naming a colour; else none (0)
    // The flags given by a boolean as their last member, as Style bits, and their values;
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

    // The keys this reader reads, found from their first byte without reading them as strings.
    // This hot path keeps a dispatch of its own, checked against kComponentKeys at compile time:
    // through the table (an out-of-line walk over every key) parse_json of small components took
    // a fifth longer. The keys only translations read are left to key(), as any other key.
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
        if (!is("text\"", key_meaning("text"))) {
            switch (rest.front()) {
                case 't': is("translate\"", key_meaning("translate")); break;
                case 'c': is("color\"", key_meaning("color")); break;
                case 'e': is("extra\"", key_meaning("extra")); break;
                case 'b': is("bold\"", key_meaning("bold")); break;
                case 'i': is("italic\"", key_meaning("italic")); break;
                case 'u': is("underlined\"", key_meaning("underlined")); break;
                case 's': is("strikethrough\"", key_meaning("strikethrough")); break;
                case 'o': is("obfuscated\"", key_meaning("obfuscated")); break;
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
            case Member::Color:
                object.color = pack(TextColor::parse(text.text));
                break;
            default:
                other_value();  // a string where a flag or "extra" is read sets neither
                break;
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
            case Member::With:
            case Member::Fallback:
            case Member::Score:
            case Member::Keybind:
            case Member::Other: break;
        }
    }

    // The Style bit of the flag the current member sets.
    std::uint8_t flag_bit() const noexcept { return static_cast<std::uint8_t>(kStyleFlags[meaning_.flag].bit); }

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

// Writes the spans of a read's nodes, in the order read_component gives them.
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
            push_text_as_drawn(text, unpack_color(color), Style::from_bits(style), spans_);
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

}  // namespace quarnel
