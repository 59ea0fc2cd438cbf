#include "python/text_options.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/component.hpp"
#include "core/json_builder.hpp"
#include "core/legacy_options.hpp"
#include "core/text.hpp"
#include "core/translate.hpp"
#include "core/utf8.hpp"
#include "python/registry.hpp"
#include "python/utf8_scratch.hpp"

namespace quarnel::py {
namespace {

bool raise_value_error(std::string_view message) {
    Ref text(to_str(message));
    if (text) PyErr_SetObject(PyExc_ValueError, text.get());
    return false;
}

// Turns decoded JSON (what json.loads gives: dict, list, str, bool, int, float, None; tuples too,
// which json.dumps writes as arrays) into the core's JSON tree, so that the component rules are
// those of the JSON text reader, applied in one place. Anything else raises TypeError naming its
// path ("component['extra'][2]: 'set' object is not a JSON value"); a container inside itself and
// nesting beyond the reader's limit raise ValueError, and so does an int too large for a double,
// which the text reader refuses as "number out of range".
//
// A shared object counts each time it occurs, as json.dumps writes it each time, so a few objects
// nested in each other many times over can stand for a tree larger than any memory. The tree is
// therefore bounded, far above the largest real components (about 100 KB of JSON): past either
// limit the walk stops with ValueError.
//
// The walk runs no Python code, but it holds a reference to each item it visits all the same, so
// that nothing it looks at can go away under it.
class TreeFromObjects {
public:
    explicit TreeFromObjects(const char* root_name) : root_name_(root_name) {}

    static constexpr std::size_t kMaxValues = std::size_t{1} << 22;
    static constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;

    bool add(PyObject* value) {
        if (++values_ > kMaxValues) return fail_too_large();
        if (value == Py_None) {
            builder_.null();
        } else if (PyBool_Check(value)) {
            builder_.boolean(value == Py_True);
        } else if (PyLong_Check(value)) {
            return add_int(value);
        } else if (PyFloat_Check(value)) {
            return add_float(value);
        } else if (PyUnicode_Check(value)) {
            return add_string(value);
        } else if (PyList_Check(value) || PyTuple_Check(value)) {
            return add_container(value, &TreeFromObjects::add_elements);
        } else if (PyDict_Check(value)) {
            return add_container(value, &TreeFromObjects::add_members);
        } else {
            return fail(PyExc_TypeError, std::string("'") + std::string(type_name(value)) + "' object is not a JSON value");
        }
        return true;
    }

    JsonDocument finish() && noexcept { return std::move(builder_).finish(); }

private:
    // One step of the path: a member's key (a str, borrowed from the walk) or an element's index.
    struct Step {
        PyObject* key;
        Py_ssize_t index;
    };

    bool add_int(PyObject* value) {
        if (PyLong_AsDouble(value) == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
            PyErr_Clear();
            return fail(PyExc_ValueError, "number out of range");
        }
        builder_.number();
        return true;
    }

    bool add_float(PyObject* value) {
        const double d = PyFloat_AS_DOUBLE(value);
        if (!std::isfinite(d)) {
            return fail(PyExc_TypeError, std::string(std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf") +
                                             " is not a JSON value");
        }
        builder_.number();
        return true;
    }

    bool add_string(PyObject* value) {
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(value, &size);  // UnicodeEncodeError for a lone surrogate
        if (data == nullptr) return false;
        text_bytes_ += static_cast<std::size_t>(size);
        if (text_bytes_ > kMaxTextBytes) return fail_too_large();
        builder_.string(std::string_view(data, static_cast<std::size_t>(size)));
        return true;
    }

    bool fail_too_large() {
        PyErr_Format(PyExc_ValueError,
                     "%s is too large: more than %zu values or %zu MiB of text (a shared object counts each time "
                     "it occurs)", root_name_, kMaxValues, kMaxTextBytes >> 20);
        return false;
    }

    using Fill = bool (TreeFromObjects::*)(PyObject*);

    bool add_container(PyObject* container, Fill fill) {
        for (const PyObject* open : open_) {
            if (open == container) return fail(PyExc_ValueError, "circular reference");
        }
        const bool opened = PyDict_Check(container) ? builder_.open_object() : builder_.open_array();
        if (!opened) return fail(PyExc_ValueError, "recursion limit exceeded (arrays and objects nested more than " +
                                                       std::to_string(kJsonMaxDepth) + " deep)");
        open_.push_back(container);
        const bool filled = (this->*fill)(container);
        open_.pop_back();
        if (filled) builder_.close();
        return filled;
    }

    bool add_elements(PyObject* sequence) {
        const bool is_list = PyList_Check(sequence);
        for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(sequence) : PyTuple_GET_SIZE(sequence)); ++i) {
            Ref item(Py_NewRef(is_list ? PyList_GET_ITEM(sequence, i) : PyTuple_GET_ITEM(sequence, i)));
            path_.push_back({nullptr, i});
            const bool added = add(item.get());
            path_.pop_back();
            if (!added) return false;
        }
        return true;
    }

    bool add_members(PyObject* dict) {
        Py_ssize_t pos = 0;
        PyObject* borrowed_key = nullptr;
        PyObject* borrowed_value = nullptr;
        while (PyDict_Next(dict, &pos, &borrowed_key, &borrowed_value)) {
            Ref key(Py_NewRef(borrowed_key));
            Ref value(Py_NewRef(borrowed_value));
            if (!PyUnicode_Check(key.get())) {
                return fail(PyExc_TypeError, std::string("'") + std::string(type_name(key.get())) +
                                                 "' object is not a JSON key");
            }
            if (!add_string(key.get())) return false;
            path_.push_back({key.get(), 0});
            const bool added = add(value.get());
            path_.pop_back();
            if (!added) return false;
        }
        return true;
    }

    // Raises `type` with "<path>: <message>", the path written as Python would index the root.
    bool fail(PyObject* type, const std::string& message) {
        std::string text = root_name_;
        for (const Step& step : path_) {
            text += '[';
            if (step.key == nullptr) {
                text += std::to_string(step.index);
            } else {
                // str's own repr, never an override: the walk runs no Python code. It escapes
                // what UTF-8 cannot hold, so the conversion cannot fail for that reason.
                Ref repr(PyUnicode_Type.tp_repr(step.key));
                if (!repr) return false;
                Py_ssize_t size = 0;
                const char* data = PyUnicode_AsUTF8AndSize(repr.get(), &size);
                if (data == nullptr) return false;
                text.append(data, static_cast<std::size_t>(size));
            }
            text += ']';
        }
        text += ": ";
        text += message;
        Ref value(to_str(text));
        if (value) PyErr_SetObject(type, value.get());
        return false;
    }

    const char* root_name_;
    std::size_t values_ = 0;
    std::size_t text_bytes_ = 0;  // UTF-8 bytes of every string, keys included
    JsonTreeBuilder builder_;
    std::vector<Step> path_;
    std::vector<const PyObject*> open_;  // the containers being walked, outermost first
};

// Copies from `mapping` the translations that reading `root` may look up, each key once, as
// mapping[key]: a KeyError means the key is missing, any other exception propagates unchanged.
bool load_translations(PyObject* mapping, const JsonValue& root, TranslationTable& table) {
    for (const std::string_view key : translation_keys(root)) {
        Ref key_object(to_str(key));
        if (!key_object) return false;
        Ref value;
        if (PyDict_CheckExact(mapping)) {
            value.reset(Py_XNewRef(PyDict_GetItemWithError(mapping, key_object.get())));
            if (!value && PyErr_Occurred()) return false;
        } else {
            value.reset(PyObject_GetItem(mapping, key_object.get()));
            if (!value) {
                if (!PyErr_ExceptionMatches(PyExc_KeyError)) return false;
                PyErr_Clear();
            }
        }
        if (!value) continue;
        if (!PyUnicode_Check(value.get())) {
            PyErr_Format(PyExc_TypeError, "translations[%R]: '%s' object is not a str", key_object.get(),
                         type_name(value.get()).data());
            return false;
        }
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(value.get(), &size);
        if (data == nullptr) return false;
        table.add(std::string(key), std::string(data, static_cast<std::size_t>(size)));
    }
    return true;
}

// The one read behind from_component and from_json, once the document is a tree.
PyObject* read_with_options(const JsonDocument& document, ObjectOrNone translations, bool game_codes) {
    TranslationTable table;
    ComponentOptions options;
    options.game_codes = game_codes;
    if (translations) {
        if (!load_translations(translations.object, document.root(), table)) return nullptr;
        options.translations = &table;
    }
    auto result = read_component(document.root(), options);
    if (std::holds_alternative<TranslationLimitError>(result)) {
        raise_value_error(TranslationLimitError::message);
        return nullptr;
    }
    return wrap(g_quarnel_type, std::get<Quarnel>(std::move(result)));
}

}  // namespace

PyObject* quarnel_from_component(PyObject* component, ObjectOrNone translations, bool game_codes) {
    TreeFromObjects tree("component");
    if (!tree.add(component)) return nullptr;
    const JsonDocument document = std::move(tree).finish();
    return read_with_options(document, translations, game_codes);
}

PyObject* quarnel_from_json(const CodePoints& text, ObjectOrNone translations, bool game_codes) {
    const Utf8ForReading utf8(text);
    if (!translations) {  // nothing to look up: the document is read straight into spans
        auto result = try_parse_json_component(utf8.view(), game_codes, JsonBytes::KnownUtf8);
        if (const auto* error = std::get_if<ParseError>(&result)) {
            raise_value_error(error->display());
            return nullptr;
        }
        return wrap(g_quarnel_type, std::get<Quarnel>(std::move(result)));
    }
    // The document's strings are views of its text, and the mapping's lookups run Python code,
    // which may read JSON on this thread and so reuse the thread's buffer: the text is copied.
    const std::string json(utf8.view());
    auto document = read_json(json);
    if (const auto* fault = std::get_if<JsonFault>(&document)) {
        raise_value_error(ParseError{fault->message()}.display());
        return nullptr;
    }
    return read_with_options(std::get<JsonDocument>(document), translations, game_codes);
}

PyObject* quarnel_from_legacy(std::string_view text, std::string_view code_char, bool hex_colors) {
    if (utf8::count(code_char) != 1) {
        raise_value_error("argument 'code_char': expected one character, got " + std::to_string(utf8::count(code_char)));
        return nullptr;
    }
    LegacyOptions options;
    std::size_t pos = 0;
    options.code_char = utf8::decode(code_char, pos);
    options.hex_colors = hex_colors;
    SpanStore spans;
    read_legacy(text, options, spans);
    spans.shrink_to_fit();
    return wrap(g_quarnel_type, Quarnel(std::move(spans)));
}

PyObject* quarnel_to_legacy_exact(PyObject* self, bool hex_colors) {
    return to_str(to_legacy_exact(unbox<Quarnel>(self).spans(), hex_colors));
}

}  // namespace quarnel::py
