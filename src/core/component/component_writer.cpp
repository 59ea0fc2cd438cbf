// Spans written as JSON text components.

#include <string>
#include <string_view>

#include "core/base/hex.hpp"
#include "core/component/component.hpp"
#include "core/component/tree.hpp"

namespace quarnel {

// Bytes that need no escape are copied in runs: run_start is the first byte not yet written, and
// each escape first flushes the run before it. For a"b the output is a quote, then a, then \",
// then b with the closing quote.
void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes of multi-byte UTF-8 would be negative,
        // pass for control characters and be escaped.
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
    // Writes what follows the last escape, or the whole text when nothing was escaped.
    out.append(text, run_start, text.size() - run_start);
    out.push_back('"');
}

namespace {

void append_color(std::string& out, const TextColor& color) {
    if (color.is_named()) {
        out += name(color.named_color());
        return;
    }
    out.push_back('#');
    append_hex(out, color.rgb(), HexCase::Lower);
}

void append_span(std::string& out, const SpanView& span) {
    out += R"({"text":)";
    append_json_string(out, span.text);
    if (span.color) {
        out += R"(,"color":")";
        append_color(out, *span.color);
        out.push_back('"');
    }
    for (const StyleFlag& flag : kStyleFlags) {
        if (!(span.style.has(flag.bit))) continue;
        out += R"(,")";
        out += flag.json_key;
        out += R"(":true)";
    }
    // No comma is written here, so the extras have to bring their own; they go in before the brace
    // that closes the object.
    if (span.extras != nullptr) append_extras_json(out, span.extras);
    out.push_back('}');
}

constexpr std::string_view kEmptyComponent = R"({"text":""})";

// The size of a span's object when its text needs no escapes (escapes only add to it).
std::size_t span_object_size_hint(const SpanView& span) noexcept {
    // The empty component already counts the braces, the key and the quotes: "Hi" in red gives 11
    // + 2 + 23 = 36, enough for the 27 characters written. Extras are not counted, so the string
    // may still grow.
    std::size_t size = kEmptyComponent.size() + span.text.size();
    if (span.color) size += std::string_view(R"(,"color":"light_purple")").size();
    for (const StyleFlag& flag : kStyleFlags) {
        if (span.style.has(flag.bit)) size += flag.json_key.size() + std::string_view(R"(,"":true)").size();
    }
    return size;
}

}  // namespace

std::string span_to_json(const SpanView& span) {
    std::string out;
    out.reserve(span_object_size_hint(span));
    append_span(out, span);
    return out;
}

std::string to_json(SpanRange spans) {
    if (spans.empty()) return std::string(kEmptyComponent);
    if (spans.size() == 1) return span_to_json(spans.front());
    // The 2 is for the brackets, and the 1 added per span below is for its comma.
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
