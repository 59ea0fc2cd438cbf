#pragma once
// Translations: a "translate" component shown as the game shows it when it has the language file,
// as its formatted string with its "with" arguments in place, and the "keybind" and "score"
// contents that the game fills in at run time.
//
// The table is looked up only through the keys translation_keys() lists, so a caller holding the
// translations in some other form (a Python mapping, say) copies just the entries a document needs.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/component.hpp"
#include "core/json.hpp"

namespace quarnel {

// Translation keys and their formats.
class TranslationTable {
public:
    void add(std::string key, std::string format) { entries_.insert_or_assign(std::move(key), std::move(format)); }
    // The format for `key`, or nothing; the view lives as long as the table is not changed.
    std::optional<std::string_view> find(std::string_view key) const;
    std::size_t size() const noexcept { return entries_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> entries_;
};

// Every key that reading `root` with translations may look up, each once, in no particular order:
// the "translate" and "keybind" strings of every component reached through "extra", "with" and
// arrays. The views point into the document.
std::vector<std::string_view> translation_keys(const JsonValue& root);

// Appends the spans of a translated format: the text between references read as a component
// text, "%%" as "%", and each reference ("%s" takes the arguments in order, "%1$s" to "%99$s" by
// number) replaced by the spans of that element of `with`, read as a component inheriting
// `color` and `style`. A reference past the last argument is empty; any other "%" is text. Each
// argument is read once, however often it is referred to.
void push_translation(std::string_view format, const std::optional<JsonValue>& with, std::optional<TextColor> color,
                      Style style, SpanStore& spans, ComponentRead& read);

// Appends a keybind's translation, read as a component text, or else the key itself.
void push_keybind(std::string_view key, std::optional<TextColor> color, Style style, SpanStore& spans,
                  ComponentRead& read);

}  // namespace quarnel
