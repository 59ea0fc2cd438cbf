#pragma once
// Translations: a "translate" component shown as the game shows it when it has the language file,
// as its formatted string with its "with" arguments in place, and the "keybind" and "score"
// contents that the game fills in at run time.
//
// The table is looked up only through the keys translation_keys() lists, so a caller holding the
// translations in some other form (a Python mapping, say) copies just the entries a document needs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/component/json.hpp"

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

// One piece of a translation format.
struct FormatPiece {
    enum class Kind : std::uint8_t { Text, Argument };
    Kind kind = Kind::Text;
    std::string_view text;      // Text: characters to show as they are ("%%" gives a lone "%")
    std::size_t argument = 0;  // Argument: the index into "with"
};

// Cuts a format into text and argument references, in order: the text between references, "%%"
// as "%", and each reference ("%s" takes the arguments in order, "%1$s" to "%99$s" by number).
// Any other "%" is text.
class FormatScanner {
public:
    explicit FormatScanner(std::string_view format) noexcept : format_(format) {}

    // The next piece; false at the end of the format.
    bool next(FormatPiece& piece) noexcept;

private:
    FormatPiece reference() noexcept;

    std::string_view format_;
    std::size_t pos_ = 0;
    std::size_t positional_ = 0;  // the argument the next "%s" takes; numbered references leave it
};

}  // namespace quarnel
