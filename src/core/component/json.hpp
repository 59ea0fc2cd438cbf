#pragma once
// A strict RFC 8259 JSON reader: one document in, a read-only tree or a fault out.
//
// It is written by hand because the fault texts and their positions reach Python users verbatim
// ("expected `,` or `]` at line 1 column 4"), and no library reports these exact reasons at these
// exact columns. It reads in one pass over the bytes and never copies the input (a string without
// escapes stays a view into it). It descends into nested containers by recursion, which stops at
// kJsonMaxDepth levels (about 14 KB of call stack when optimised), so no input, however deeply
// nested, can exhaust the call stack.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

// The reasons a document is rejected. error_message() gives each its fixed text.
enum class JsonError : std::uint8_t {
    EofWhileParsingValue,
    EofWhileParsingList,
    EofWhileParsingObject,
    EofWhileParsingString,
    ExpectedValue,
    ExpectedIdent,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
    KeyMustBeAString,
    TrailingComma,
    TrailingCharacters,
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    ControlCharacterInString,
    UnexpectedEndOfHexEscape,
    LoneLeadingSurrogateInHexEscape,
    InvalidUnicodeCodePoint,  // a string holding bytes that are not UTF-8
    RecursionLimitExceeded,
};

// The fixed reason text of a fault, e.g. "trailing comma". Static storage.
std::string_view error_message(JsonError error) noexcept;

// Where and why reading stopped.
struct JsonFault {
    JsonError reason = JsonError::EofWhileParsingValue;
    std::size_t line = 1;    // 1 + the line feeds before the fault
    std::size_t column = 0;  // bytes between the last line feed before the fault (or the start) and it

    // "<reason> at line <line> column <column>".
    std::string message() const;
};

// Arrays and objects may be nested this deep; opening one more level is a fault.
inline constexpr int kJsonMaxDepth = 127;

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

class JsonDocument;
class JsonElements;
class JsonMembers;

// A view of one value inside a JsonDocument; valid while the document lives, at the same address.
class JsonValue {
public:
    // A placeholder, left uninitialised so that arrays of them cost nothing to make: only
    // assigning a real value to it is meaningful.
    JsonValue() noexcept = default;

    JsonKind kind() const noexcept;
    // Only meaningful for a Boolean.
    bool as_bool() const noexcept;
    // A String: its text with every escape decoded, as UTF-8. A Number: its source text. Empty for
    // every other kind. The view lives as long as the document (and the text it was read from).
    std::string_view as_string() const noexcept;
    // An Array's elements in order; nothing for every other kind.
    JsonElements elements() const noexcept;
    // An Object's members in source order, a repeated key included each time (the reader of
    // components decides which counts); nothing for every other kind.
    JsonMembers members() const noexcept;

private:
    friend class JsonDocument;
    friend class JsonElements;
    friend class JsonMembers;
    JsonValue(const JsonDocument* document, std::size_t index) noexcept : document_(document), index_(index) {}

    const JsonDocument* document_;
    std::size_t index_;
};

struct JsonMember {
    std::string_view key;  // decoded, as as_string() gives it
    JsonValue value;
};

// The elements of an array, walked in order.
class JsonElements {
public:
    class Iterator {
    public:
        JsonValue operator*() const noexcept { return JsonValue(document_, index_); }
        Iterator& operator++() noexcept;
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }

    private:
        friend class JsonElements;
        Iterator(const JsonDocument* document, std::size_t index) noexcept : document_(document), index_(index) {}
        const JsonDocument* document_;
        std::size_t index_;
    };

    Iterator begin() const noexcept { return Iterator(document_, first_); }
    Iterator end() const noexcept { return Iterator(document_, end_); }

private:
    friend class JsonValue;
    JsonElements(const JsonDocument* document, std::size_t first, std::size_t end) noexcept
        : document_(document), first_(first), end_(end) {}
    const JsonDocument* document_;
    std::size_t first_;
    std::size_t end_;
};

// The members of an object, walked in source order.
class JsonMembers {
public:
    class Iterator {
    public:
        JsonMember operator*() const noexcept;
        Iterator& operator++() noexcept;
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }

    private:
        friend class JsonMembers;
        Iterator(const JsonDocument* document, std::size_t index) noexcept : document_(document), index_(index) {}
        const JsonDocument* document_;
        std::size_t index_;  // the member's key
    };

    Iterator begin() const noexcept { return Iterator(document_, first_); }
    Iterator end() const noexcept { return Iterator(document_, end_); }

private:
    friend class JsonValue;
    JsonMembers(const JsonDocument* document, std::size_t first, std::size_t end) noexcept
        : document_(document), first_(first), end_(end) {}
    const JsonDocument* document_;
    std::size_t first_;
    std::size_t end_;
};

// A successfully read document. It refers to the text it was read from (strings without escapes
// are not copied), so that text must outlive it; strings with escapes are decoded into storage the
// document owns.
class JsonDocument {
public:
    JsonValue root() const noexcept { return JsonValue(this, 0); }

private:
    friend class JsonValue;
    friend class JsonElements;
    friend class JsonMembers;
    friend class JsonTreeSink;
    friend class JsonTreeBuilder;

    // Every value in document order, each container followed by its contents; an object's members
    // are a String node for the key followed by the value.
    struct TextRange {
        std::size_t offset = 0;  // the first byte, in the source or in decoded_
        std::size_t length = 0;  // bytes
    };
    struct Node {
        union {
            TextRange text{};           // a String or a Number
            std::size_t contents_end;  // an Array or an Object: the index one past its contents
        };
        JsonKind kind = JsonKind::Null;
        bool boolean = false;
        bool decoded = false;    // the text is in decoded_ rather than in the source
    };

    // The index one past a value and everything inside it.
    std::size_t end_of(std::size_t index) const noexcept {
        const Node& node = nodes_[index];
        return node.kind == JsonKind::Array || node.kind == JsonKind::Object ? node.contents_end : index + 1;
    }
    std::string_view text_of(std::size_t index) const noexcept {
        const Node& node = nodes_[index];
        return (node.decoded ? std::string_view(decoded_) : source_).substr(node.text.offset, node.text.length);
    }

    std::string_view source_;
    std::string decoded_;
    std::vector<Node> nodes_;
};

// Reads exactly one JSON value, with optional whitespace (space, tab, line feed, carriage return)
// around it. Either the document or the first fault met, in reading order.
std::variant<JsonDocument, JsonFault> read_json(std::string_view text);
// The same for text the caller vouches is well-formed UTF-8 (made from code points without
// surrogates): the result is read_json's, without its decoding of every multi-byte sequence.
std::variant<JsonDocument, JsonFault> read_json_known_utf8(std::string_view text);

}  // namespace quarnel
