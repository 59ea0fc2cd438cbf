/*
 * Turns JSON text into a flat vector of nodes in document order, and walks that vector for the
 * read-only views. The syntax reader pushes each piece into JsonTreeSink, which appends a node for
 * it and, when a container closes, writes the index just past its contents into the container's
 * node. The views hold only a document pointer and node indices, so iteration reaches the next
 * sibling through those end indices. A fault discards the partial tree and leaves only its reason
 * and position.
 */
#include "core/component/json.hpp"

#include <algorithm>
#include <array>

#include "core/component/json_reader.hpp"

namespace quarnel {
namespace {

// Indexed by JsonError; the wording and the backquotes are part of what users see.
constexpr std::array<std::string_view, 20> kErrorMessages{{
    "EOF while parsing a value",
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "expected value",
    "expected ident",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "key must be a string",
    "trailing comma",
    "trailing characters",
    "invalid escape",
    "invalid number",
    "number out of range",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "unexpected end of hex escape",
    "lone leading surrogate in hex escape",
    "invalid unicode code point",
    "recursion limit exceeded",
}};
// Only the count is checked: the table must also follow the enum's order, and a reason added after
// RecursionLimitExceeded must be named here instead.
static_assert(kErrorMessages.size() == static_cast<std::size_t>(JsonError::RecursionLimitExceeded) + 1);

}  // namespace

std::string_view error_message(JsonError error) noexcept {
    return kErrorMessages[static_cast<std::size_t>(error)];
}

std::string JsonFault::message() const {
    std::string out(error_message(reason));
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
}

JsonKind JsonValue::kind() const noexcept { return document_->nodes_[index_].kind; }

bool JsonValue::as_bool() const noexcept { return document_->nodes_[index_].boolean; }

std::string_view JsonValue::as_string() const noexcept {
    const JsonKind k = kind();
    // The kind is tested first because a container's node keeps contents_end in the same union as
    // the text range.
    return k == JsonKind::String || k == JsonKind::Number ? document_->text_of(index_) : std::string_view();
}

JsonElements JsonValue::elements() const noexcept {
    // Equal bounds make an empty range, so no node is read.
    if (kind() != JsonKind::Array) return JsonElements(document_, 0, 0);
    return JsonElements(document_, index_ + 1, document_->end_of(index_));
}

JsonMembers JsonValue::members() const noexcept {
    if (kind() != JsonKind::Object) return JsonMembers(document_, 0, 0);
    return JsonMembers(document_, index_ + 1, document_->end_of(index_));
}

JsonElements::Iterator& JsonElements::Iterator::operator++() noexcept {
    // Skips nested contents: `[1,[2],3]` has its elements at nodes 1, 2 and 4, since the inner
    // array's end is 4; the walk stops at 5.
    index_ = document_->end_of(index_);
    return *this;
}

JsonMember JsonMembers::Iterator::operator*() const noexcept {
    return JsonMember{document_->text_of(index_), JsonValue(document_, index_ + 1)};
}

JsonMembers::Iterator& JsonMembers::Iterator::operator++() noexcept {
    // The step is taken from the value, not the key. In `{"a":[1],"b":2}` the key at node 1 has
    // its value at 2, which ends at 4, where the next key lies.
    index_ = document_->end_of(index_ + 1);
    return *this;
}

// Builds the value tree from the syntax reader's pieces.
class JsonTreeSink {
public:
    explicit JsonTreeSink(std::string_view source) {
        document_.source_ = source;
        // Real components hold about one value per 8 to 10 bytes: reserving that spares most
        // regrowth; the cap keeps a huge input from reserving before it has shown any values.
        constexpr std::size_t kMaxReservedNodes = 1 << 16;
        document_.nodes_.reserve(std::min(source.size() / 8 + 1, kMaxReservedNodes));
    }

    std::string& decoded() noexcept { return document_.decoded_; }
    void open_array() { open(JsonKind::Array); }
    void open_object() { open(JsonKind::Object); }
    // depth_ counts the open containers, so lowering it first gives the innermost one's slot.
    // Until its end is written here, end_of() has no valid answer for that container.
    void close() noexcept {
        --depth_;
        document_.nodes_[open_[static_cast<std::size_t>(depth_)]].contents_end = document_.nodes_.size();
    }
    // Keeps the offset rather than the view, because decoded_ may move its storage as later
    // escapes are appended.
    void key(const json_detail::JsonText& text) { add_text(JsonKind::String, text.offset, text.text.size(), text.decoded); }
    void string(const json_detail::JsonText& text) { key(text); }
    void number(std::size_t offset, std::size_t length) { add_text(JsonKind::Number, offset, length, false); }
    void literal(JsonKind kind, bool value) { document_.nodes_[add_node(kind)].boolean = value; }

    JsonDocument take() noexcept { return std::move(document_); }

private:
    using Node = JsonDocument::Node;

    // Returns an index because a later push_back may move the nodes; a reference to one is good
    // only until the next node is added.
    std::size_t add_node(JsonKind kind) {
        Node node;
        node.kind = kind;
        document_.nodes_.push_back(node);
        return document_.nodes_.size() - 1;
    }
    void open(JsonKind kind) {
        // There is no bounds check here: the reader refuses a container at kJsonMaxDepth before
        // calling the sink.
        open_[static_cast<std::size_t>(depth_)] = add_node(kind);
        ++depth_;
    }
    void add_text(JsonKind kind, std::size_t offset, std::size_t length, bool decoded) {
        Node& node = document_.nodes_[add_node(kind)];
        node.text = {offset, length};
        node.decoded = decoded;
    }

    JsonDocument document_;
    // The node of each open container; the reader opens at most kJsonMaxDepth of them.
    std::array<std::size_t, kJsonMaxDepth> open_;
    int depth_ = 0;
};

namespace {

template <bool kKnownUtf8>
std::variant<JsonDocument, JsonFault> read_tree(std::string_view text) {
    JsonTreeSink sink(text);
    json_detail::JsonSyntaxReader<JsonTreeSink, kKnownUtf8> reader(text, sink);
    if (reader.run()) return sink.take();
    return reader.fault();
}

}  // namespace

std::variant<JsonDocument, JsonFault> read_json(std::string_view text) { return read_tree<false>(text); }

// In this mode the reader does not check multi-byte sequences, so bytes that break the caller's
// promise enter the tree without a fault.
std::variant<JsonDocument, JsonFault> read_json_known_utf8(std::string_view text) { return read_tree<true>(text); }

}  // namespace quarnel
