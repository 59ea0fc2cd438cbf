#pragma once
// A strict RFC 8259 JSON reader: one document in, a read-only tree or a fault out.
//
// It is written by hand because the fault texts and their positions reach Python users verbatim
// ("expected `,` or `]` at line 1 column 4"), and no library reports these exact reasons at these
// exact columns. It reads in one pass over the bytes, never copies the input (a string without
// escapes stays a view into it) and uses an explicit stack of open containers, so no input, however
// deeply nested, can exhaust the call stack.

#include <cstddef>
#include <cstdint>
#include <optional>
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
class JsonChildren;

// A view of one value inside a JsonDocument; valid while the document lives.
class JsonValue {
public:
    JsonKind kind() const noexcept;
    // Only meaningful for a Boolean.
    bool as_bool() const noexcept;
    // A String: its text with every escape decoded, as UTF-8. A Number: its source text. Empty for
    // every other kind. The view lives as long as the document (and the text it was read from).
    std::string_view as_string() const noexcept;
    // The key under which this value sits in its object; empty for a value not in an object.
    std::string_view key() const noexcept;
    // An Array: its elements in order. An Object: its member values in source order, a repeated key
    // included each time (use find() for the one that counts). Nothing for every other kind.
    JsonChildren children() const noexcept;
    // The value of the member with exactly this key; when the key is repeated, the last one.
    // Absent for a missing key and for a value that is not an object.
    std::optional<JsonValue> find(std::string_view key) const noexcept;

private:
    friend class JsonDocument;
    friend class JsonChildren;
    JsonValue(const JsonDocument* document, std::size_t index) noexcept : document_(document), index_(index) {}

    const JsonDocument* document_;
    std::size_t index_;
};

// The direct children of an array or object, walked in source order.
class JsonChildren {
public:
    class Iterator {
    public:
        JsonValue operator*() const noexcept { return JsonValue(document_, index_); }
        Iterator& operator++() noexcept;
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }

    private:
        friend class JsonChildren;
        Iterator(const JsonDocument* document, std::size_t index) noexcept : document_(document), index_(index) {}
        const JsonDocument* document_;
        std::size_t index_;
    };

    Iterator begin() const noexcept { return Iterator(document_, first_); }
    Iterator end() const noexcept { return Iterator(document_, end_); }

private:
    friend class JsonValue;
    JsonChildren(const JsonDocument* document, std::size_t first, std::size_t end) noexcept
        : document_(document), first_(first), end_(end) {}
    const JsonDocument* document_;
    std::size_t first_;
    std::size_t end_;
};

// A successfully read document: every value in document order, flat. It refers to the text it was
// read from (strings without escapes are not copied), so that text must outlive it; strings with
// escapes are decoded into storage the document owns.
class JsonDocument {
public:
    JsonValue root() const noexcept { return JsonValue(this, 0); }

private:
    friend class JsonValue;
    friend class JsonChildren;
    friend class JsonReader;

    // Where a string's bytes are: in the source text or in the decoded storage.
    struct Text {
        std::size_t offset = 0;
        std::size_t size = 0;
        bool decoded = false;
    };
    struct Node {
        Text key;              // set when the value sits in an object
        Text text;             // a String's decoded text, a Number's source text
        std::size_t end = 0;   // index one past this value's last descendant
        JsonKind kind = JsonKind::Null;
        bool boolean = false;
    };

    std::string_view view(const Text& text) const noexcept {
        return (text.decoded ? std::string_view(decoded_) : source_).substr(text.offset, text.size);
    }

    std::string_view source_;
    std::string decoded_;
    std::vector<Node> nodes_;
};

// Reads exactly one JSON value, with optional whitespace (space, tab, line feed, carriage return)
// around it. Either the document or the first fault met, in reading order.
std::variant<JsonDocument, JsonFault> read_json(std::string_view text);

}  // namespace quarnel
