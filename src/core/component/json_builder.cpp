/*
 * Appends values to the same flat node layout that parsing produces, copying each text into the
 * document so that no caller's buffer has to outlive it, while a stack of open containers waits
 * for close() to record where their contents end.
 */
#include "core/component/json_builder.hpp"

namespace quarnel {

std::size_t JsonTreeBuilder::add_node(JsonKind kind) {
    JsonDocument::Node node;
    node.kind = kind;
    node.decoded = true;  // every text lives in the document's own storage
    // Taken before the text is appended, so callers must append it before adding another node.
    node.text.offset = document_.decoded_.size();
    document_.nodes_.push_back(node);
    return document_.nodes_.size() - 1;
}

bool JsonTreeBuilder::open(JsonKind kind) {
    // Tested before add_node, so a refused container leaves no node and must not be closed.
    if (open_.size() == static_cast<std::size_t>(kJsonMaxDepth)) return false;
    open_.push_back(add_node(kind));
    return true;
}

bool JsonTreeBuilder::open_array() { return open(JsonKind::Array); }

bool JsonTreeBuilder::open_object() { return open(JsonKind::Object); }

void JsonTreeBuilder::close() noexcept {
    document_.nodes_[open_.back()].contents_end = document_.nodes_.size();
    open_.pop_back();
}

void JsonTreeBuilder::string(std::string_view text) {
    const std::size_t index = add_node(JsonKind::String);
    document_.decoded_.append(text);
    document_.nodes_[index].text.length = text.size();
}

void JsonTreeBuilder::number(std::string_view text) {
    const std::size_t index = add_node(JsonKind::Number);
    document_.decoded_.append(text);
    document_.nodes_[index].text.length = text.size();
}

void JsonTreeBuilder::boolean(bool value) { document_.nodes_[add_node(JsonKind::Boolean)].boolean = value; }

}  // namespace quarnel
