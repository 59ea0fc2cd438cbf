// The JSON component reader on arbitrary bytes, with and without translations, and the JSON, HTML
// and terminal writers on whatever it reads.

#include <cstddef>
#include <cstdint>

#include <variant>

#include "core/base/utf8.hpp"
#include "core/component/component.hpp"
#include "core/component/translate.hpp"
#include "fuzz_checks.hpp"

using namespace quarnel;
using fuzz::require;

namespace {

// A table holding a few keys of the seeds and the dictionary, one of them a format that uses its
// argument twice: every other key is missing, so its component shows its "fallback" or the key,
// and keybinds and scores are read beside translated formats.
const TranslationTable& small_table() {
    static const TranslationTable table = [] {
        TranslationTable t;
        t.add("chat.type.text", "<%s> %s");
        t.add("death.attack.arrow", "%1$s was shot by %2$s");
        t.add("twice", "%1$s%1$s");
        t.add("key.jump", "\u00A7lSpace");
        t.add("k", "%2$s\u00A7c%%%s%99$s%");
        return t;
    }();
    return table;
}

// Whether reading `value` with `table` may differ from reading it without translations: some
// object in it holds a "fallback", a "score" or a "keybind", or a "translate" key the table has.
bool reads_translations(const JsonValue& value, const TranslationTable& table) {
    if (value.kind() == JsonKind::Array) {
        for (const JsonValue element : value.elements()) {
            if (reads_translations(element, table)) return true;
        }
        return false;
    }
    if (value.kind() != JsonKind::Object) return false;
    for (const auto& [key, member] : value.members()) {
        if (key == "fallback" || key == "score" || key == "keybind") return true;
        if (key == "translate" && member.kind() == JsonKind::String && table.find(member.as_string())) return true;
        if (reads_translations(member, table)) return true;
    }
    return false;
}

// What holds for every read with translations that stays within the limit: UTF-8 texts, and no
// more characters than the document has plus the text translations may add.
void check_translated(const Quarnel& read, std::string_view text) {
    std::size_t chars = 0;
    for (const SpanView span : read.spans()) {
        require(fuzz::is_valid_utf8(span.text), "translated texts are UTF-8");
        chars += utf8::count(span.text);
    }
    require(chars <= utf8::count(text) + kMaxTranslatedChars,
            "translations add at most the limit's characters to the document's");
}

// The reader with options: without them it reads as try_parse_json_component; with translations
// (keys that refer to their arguments many times over) and the game's code rules it either reads
// or stops at the limit, never anything else.
void check_read_with_options(std::string_view text, SpanRange plain) {
    const JsonDocument document = std::get<JsonDocument>(read_json(text));
    const auto unchanged = read_component(document.root(), ComponentOptions{});
    require(std::holds_alternative<Quarnel>(unchanged) && std::get<Quarnel>(unchanged).spans() == plain,
            "default options read as try_parse_json_component");
    TranslationTable table;
    for (const std::string_view key : translation_keys(document.root())) {
        table.add(std::string(key), key.size() % 2 == 0 ? "%1$s%1$s%2$s%s%%" : "\u00A7l%s\u00A7r%3$s");
    }
    const auto translated = read_component(document.root(), ComponentOptions{&table, true});
    if (const auto* read = std::get_if<Quarnel>(&translated)) check_translated(*read, text);

    // With a table that lacks most keys: missing keys, fallbacks, keybinds and scores.
    const bool differs = reads_translations(document.root(), small_table());
    for (const bool game_codes : {false, true}) {
        const auto with_small = read_component(document.root(), ComponentOptions{&small_table(), game_codes});
        const auto* read = std::get_if<Quarnel>(&with_small);
        if (read == nullptr) continue;
        check_translated(*read, text);
        if (game_codes) continue;
        require(differs || read->spans() == plain, "a table without the document's keys reads as no table");
        fuzz::check_json_round_trip(read->spans());
        fuzz::check_markup(read->spans());
    }
}

// Bytes that are UTF-8 read the same when the caller vouches for them (as the module does for
// the text it makes from a str), with the game's code rules too: the same spans, the same fault.
void check_known_utf8(std::string_view text, const std::variant<Quarnel, ParseError>& checked) {
    if (!fuzz::is_valid_utf8(text)) return;
    const auto known = try_parse_json_component(text, false, JsonBytes::KnownUtf8);
    if (const auto* error = std::get_if<ParseError>(&checked)) {
        require(std::holds_alternative<ParseError>(known) && std::get<ParseError>(known) == *error,
                "a known-UTF-8 read meets the checked read's fault");
        return;
    }
    require(std::holds_alternative<Quarnel>(known) &&
                std::get<Quarnel>(known).spans() == std::get<Quarnel>(checked).spans(),
            "a known-UTF-8 read gives the checked read's spans");
    const auto drawn = try_parse_json_component(text, true, JsonBytes::Unchecked);
    const auto drawn_known = try_parse_json_component(text, true, JsonBytes::KnownUtf8);
    require(std::holds_alternative<Quarnel>(drawn) && std::holds_alternative<Quarnel>(drawn_known) &&
                std::get<Quarnel>(drawn).spans() == std::get<Quarnel>(drawn_known).spans(),
            "a known-UTF-8 read with the game's code rules gives the checked read's spans");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = try_parse_json_component(text);
    check_known_utf8(text, result);
    if (const auto* error = std::get_if<ParseError>(&result)) {
        require(error->message.find(" at line ") != std::string::npos, "a fault names its position");
        // The reader straight into spans and the tree reader meet the same fault at the same byte.
        const auto tree = read_json(text);
        require(std::holds_alternative<JsonFault>(tree) && std::get<JsonFault>(tree).message() == error->message,
                "the component reader's fault is read_json's");
        return 0;
    }
    const SpanRange spans = std::get<Quarnel>(result).spans();
    for (const SpanView span : spans) require(fuzz::is_valid_utf8(span.text), "span texts are UTF-8");
    check_read_with_options(text, spans);
    fuzz::check_json_round_trip(spans);
    fuzz::check_markup(spans);
    return 0;
}
