#pragma once
// The Quarnel methods that read and write real-world input with options: components already
// decoded into Python objects, translations, the game's code rules, other code characters, hex
// colours, and the legacy writer that loses nothing. text_types.cpp lists them among Quarnel's
// methods.

#include <optional>
#include <span>
#include <string_view>

#include "core/component/json.hpp"
#include "core/component/translate.hpp"

#include "python/frame.hpp"

namespace quarnel::py {

inline constexpr auto kFromComponent =
    signature("Quarnel.from_component()", any_object("component"), keyword_only(mapping_or_none("translations")),
              keyword_only(boolean("game_codes"), false));
inline constexpr auto kFromJson =
    signature("Quarnel.from_json()", text("json"), keyword_only(mapping_or_none("translations")),
              keyword_only(boolean("game_codes"), false));
inline constexpr auto kFromLegacy =
    signature("Quarnel.from_legacy()", str("text"), keyword_only(str("code_char"), std::string_view("\u00A7")),
              keyword_only(boolean("hex_colors"), false));
inline constexpr auto kToLegacyExact =
    signature("Quarnel.to_legacy_exact()", keyword_only(boolean("hex_colors"), true));

// Raises ValueError with `message`; returns false.
bool raise_value_error(std::string_view message);

// Copies from `mapping` the translations of `keys`, each looked up once as mapping[key]: a
// KeyError means the key is missing, any other exception propagates unchanged, and a value that
// is not a str raises TypeError ("translations['k']: 'int' object is not a str").
bool load_translations(PyObject* mapping, std::span<const std::string_view> keys, TranslationTable& table);
// Decoded JSON (dict, list, tuple, str, int, float, bool, None) as a JSON tree, numbers' texts
// kept; false with the error raised (naming the path below `root_name`) for anything JSON cannot
// hold, as Quarnel.from_component raises it.
bool document_from_objects(PyObject* root, const char* root_name, std::optional<JsonDocument>& out);

PyObject* quarnel_from_component(PyObject* component, ObjectOrNone translations, bool game_codes);
PyObject* quarnel_from_json(const CodePoints& json, ObjectOrNone translations, bool game_codes);
PyObject* quarnel_from_legacy(std::string_view text, std::string_view code_char, bool hex_colors);
PyObject* quarnel_to_legacy_exact(PyObject* self, bool hex_colors);

}  // namespace quarnel::py
