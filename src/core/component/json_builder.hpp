#pragma once
// Builds a JsonDocument from values handed over one at a time, in document order, for JSON that
// arrives already decoded (Python objects, for instance) and must be read by the same component
// rules as parsed text. The tree it gives is the one read_json gives for the same document.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/component/json.hpp"

namespace quarnel {

class JsonTreeBuilder {
public:
    // Each opens a container that the values after it fill until close(). False, and nothing
    // opened, where the container would be nested deeper than kJsonMaxDepth.
    bool open_array();
    bool open_object();
    // Ends the innermost open container.
    void close() noexcept;

    // Inside an object, before each member's value.
    void key(std::string_view text) { string(text); }
    void string(std::string_view text);
    // A number whose value the reader never uses: only its place is kept, its text
    // (JsonValue::as_string) is empty.
    void number() { add_node(JsonKind::Number); }
    // A number with its text (JSON syntax), for readers that use its value.
    void number(std::string_view text);
    void boolean(bool value);
    void null() { add_node(JsonKind::Null); }

    // Containers opened but not yet closed.
    std::size_t depth() const noexcept { return open_.size(); }
    // The document, once every container is closed and exactly one root value was given.
    JsonDocument finish() && noexcept { return std::move(document_); }

private:
    std::size_t add_node(JsonKind kind);
    bool open(JsonKind kind);

    JsonDocument document_;
    std::vector<std::size_t> open_;  // node indices of the open containers, outermost first
};

}  // namespace quarnel
