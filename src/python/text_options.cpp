#include "python/text_options.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/component/component.hpp"
#include "core/component/json_builder.hpp"
#include "core/text/legacy_options.hpp"
#include "core/text/text.hpp"
#include "core/component/translate.hpp"
#include "core/base/utf8.hpp"
#include "python/registry.hpp"
#include "python/utf8_scratch.hpp"

namespace quarnel::py {

bool raise_value_error(std::string_view message) {
    Ref text(to_str(message));
    if (text) PyErr_SetObject(PyExc_ValueError, text.get());
    return false;
}

namespace {

// The name of an object's type as its messages give it: a built-in type's bare name ("set"), any
// other with its module ("numpy.bool", "decimal.Decimal", "app.Point"), so that a type named like
// a JSON one, NumPy's boolean say, is not mistaken for it. Read from the type itself: no Python
// code runs.
std::string qualified_type_name(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    if (!PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) return type->tp_name;  // "module.name" unless built in
    std::string name;
    PyObject* module = type->tp_dict ? PyDict_GetItemString(type->tp_dict, "__module__") : nullptr;  // borrowed
    if (module != nullptr && PyUnicode_Check(module) && PyUnicode_CompareWithASCIIString(module, "builtins") != 0) {
        if (const char* text = PyUnicode_AsUTF8(module)) {
            name = text;
            name += '.';
        } else {
            PyErr_Clear();
        }
    }
    const auto* heap = reinterpret_cast<PyHeapTypeObject*>(type);
    const char* qualname = heap->ht_qualname != nullptr && PyUnicode_Check(heap->ht_qualname)
                               ? PyUnicode_AsUTF8(heap->ht_qualname)
                               : nullptr;
    if (qualname == nullptr) PyErr_Clear();
    name += qualname != nullptr ? qualname : type->tp_name;
    return name;
}

// "'<type>' object", as the messages about a value of the wrong type begin.
std::string quoted_type(PyObject* obj) {
    std::string text = "'";
    text += qualified_type_name(obj);
    text += "' object";
    return text;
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
// The walk keeps the containers it is inside in a list of its own rather than recursing, so that
// nesting to the limit costs no call stack. It runs no Python code, but it holds a reference to
// each container and item it visits all the same, so that nothing it looks at can go away under
// it. Strings are read without asking the interpreter for their UTF-8 form, as CallUtf8Scope's
// are (frame.hpp says why).
class TreeFromObjects {
public:
    // `numbers`: keep each number's text (for readers that use numbers' values).
    explicit TreeFromObjects(const char* root_name, bool numbers = false) : root_name_(root_name), numbers_(numbers) {}

    static constexpr std::size_t kMaxValues = std::size_t{1} << 22;
    static constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;

    bool add(PyObject* root) {
        if (!add_value(root)) return false;
        while (!open_.empty()) {
            Ref item;
            switch (next_item(open_.back(), item)) {
                case Next::Item:
                    if (!add_value(item.get())) return false;
                    break;
                case Next::Done:
                    builder_.close();
                    open_.pop_back();
                    break;
                case Next::Failed:
                    return false;
            }
        }
        return true;
    }

    JsonDocument finish() && noexcept { return std::move(builder_).finish(); }

private:
    // A container being walked, and its item being read: a dict's key, or a sequence's index.
    struct Open {
        Ref container;
        Py_ssize_t next = 0;  // a sequence's next index, a dict's iteration position
        Ref key;              // a dict's current member (none while its key is checked)
        Py_ssize_t index = 0;
    };
    enum class Next : std::uint8_t { Item, Done, Failed };

    bool add_value(PyObject* value) {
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
        } else if (PyList_Check(value) || PyTuple_Check(value) || PyDict_Check(value)) {
            return open_container(value);
        } else {
            return fail(PyExc_TypeError, quoted_type(value) + " is not a JSON value");
        }
        return true;
    }

    bool open_container(PyObject* container) {
        for (const Open& open : open_) {
            if (open.container.get() == container) return fail(PyExc_ValueError, "circular reference");
        }
        const bool opened = PyDict_Check(container) ? builder_.open_object() : builder_.open_array();
        if (!opened) return fail(PyExc_ValueError, "recursion limit exceeded (arrays and objects nested more than " +
                                                       std::to_string(kJsonMaxDepth) + " deep)");
        open_.push_back(Open{Ref(Py_NewRef(container)), 0, Ref(), 0});
        return true;
    }

    // The container's next item, its key added first for a dict.
    Next next_item(Open& open, Ref& item) {
        PyObject* const container = open.container.get();
        if (PyDict_Check(container)) {
            open.key.reset();
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            if (!PyDict_Next(container, &open.next, &key, &value)) return Next::Done;
            if (!PyUnicode_Check(key)) {
                fail(PyExc_TypeError, quoted_type(key) + " is not a JSON key");
                return Next::Failed;
            }
            Ref held_key(Py_NewRef(key));
            item.reset(Py_NewRef(value));
            if (!add_string(held_key.get())) return Next::Failed;
            open.key = std::move(held_key);
            return Next::Item;
        }
        const bool is_list = PyList_Check(container);
        if (open.next >= (is_list ? PyList_GET_SIZE(container) : PyTuple_GET_SIZE(container))) return Next::Done;
        open.index = open.next++;
        item.reset(Py_NewRef(is_list ? PyList_GET_ITEM(container, open.index) : PyTuple_GET_ITEM(container, open.index)));
        return Next::Item;
    }

    bool add_int(PyObject* value) {
        if (PyLong_AsDouble(value) == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
            PyErr_Clear();
            return fail(PyExc_ValueError, "number out of range");
        }
        if (!numbers_) {
            builder_.number();
            return true;
        }
        return add_number_text(PyLong_Type.tp_repr(value));  // int's own repr: the digits
    }

    // `text` is a new reference to the number's repr, which is JSON syntax for a finite one.
    bool add_number_text(PyObject* text) {
        Ref held(text);
        if (!held) return false;
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(held.get(), &size);
        if (data == nullptr) return false;
        builder_.number(std::string_view(data, static_cast<std::size_t>(size)));
        return true;
    }

    bool add_float(PyObject* value) {
        const double d = PyFloat_AS_DOUBLE(value);
        if (!std::isfinite(d)) {
            return fail(PyExc_TypeError, std::string(std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf") +
                                             " is not a JSON value");
        }
        if (!numbers_) {
            builder_.number();
            return true;
        }
        return add_number_text(PyFloat_Type.tp_repr(value));
    }

    bool add_string(PyObject* value) {
        const std::optional<std::string_view> utf8 = str_as_utf8(value, buffer_);  // UnicodeEncodeError for a lone surrogate
        if (!utf8) return false;
        text_bytes_ += utf8->size();
        if (text_bytes_ > kMaxTextBytes) return fail_too_large();
        builder_.string(*utf8);
        return true;
    }

    bool fail_too_large() {
        PyErr_Format(PyExc_ValueError,
                     "%s is too large: more than %zu values or %zu MiB of text (a shared object counts each time "
                     "it occurs)", root_name_, kMaxValues, kMaxTextBytes >> 20);
        return false;
    }

    // Raises `type` with "<path>: <message>", the path written as Python would index the root.
    bool fail(PyObject* type, const std::string& message) {
        std::string text = root_name_;
        for (const Open& open : open_) {
            if (!PyDict_Check(open.container.get())) {
                text += '[';
                text += std::to_string(open.index);
                text += ']';
                continue;
            }
            if (!open.key) continue;  // the dict's own key is at fault
            // str's own repr, never an override: the walk runs no Python code. It escapes what
            // UTF-8 cannot hold, so the conversion cannot fail for that reason.
            Ref repr(PyUnicode_Type.tp_repr(open.key.get()));
            if (!repr) return false;
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(repr.get(), &size);
            if (data == nullptr) return false;
            text += '[';
            text.append(data, static_cast<std::size_t>(size));
            text += ']';
        }
        text += ": ";
        text += message;
        Ref value(to_str(text));
        if (value) PyErr_SetObject(type, value.get());
        return false;
    }

    const char* root_name_;
    bool numbers_ = false;
    std::size_t values_ = 0;
    std::size_t text_bytes_ = 0;  // UTF-8 bytes of every string, keys included
    JsonTreeBuilder builder_;
    std::vector<Open> open_;  // the containers being walked, outermost first
    std::string buffer_;      // the UTF-8 form of the string being added, when it is not ASCII
};

// Copies from `mapping` the translations that reading `root` may look up, each key once, as
// mapping[key]: a KeyError means the key is missing, any other exception propagates unchanged.
}  // namespace

bool load_translations(PyObject* mapping, std::span<const std::string_view> keys, TranslationTable& table) {
    std::string buffer;
    for (const std::string_view key : keys) {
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
        const std::optional<std::string_view> utf8 = str_as_utf8(value.get(), buffer);
        if (!utf8) return false;
        table.add(std::string(key), std::string(*utf8));
    }
    return true;
}

bool document_from_objects(PyObject* root, const char* root_name, std::optional<JsonDocument>& out) {
    TreeFromObjects tree(root_name, true);
    if (!tree.add(root)) return false;
    out.emplace(std::move(tree).finish());
    return true;
}

namespace {

bool load_document_translations(PyObject* mapping, const JsonValue& root, TranslationTable& table) {
    const std::vector<std::string_view> keys = translation_keys(root);
    return load_translations(mapping, keys, table);
}

// The one read behind from_component and from_json, once the document is a tree.
PyObject* read_with_options(const JsonDocument& document, ObjectOrNone translations, bool game_codes) {
    TranslationTable table;
    ComponentOptions options;
    options.game_codes = game_codes;
    if (translations) {
        if (!load_document_translations(translations.object, document.root(), table)) return nullptr;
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
