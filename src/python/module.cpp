// Module entry: PyInit_quarnel, the registration table and the three text functions.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/text/color.hpp"
#include "core/text/text.hpp"
#include "python/frame.hpp"
#include "python/pickling.hpp"
#include "python/registry.hpp"

namespace quarnel::py {
namespace {

constexpr auto kStripCodes = signature("strip_codes()", text("text"));
constexpr auto kCountVisibleChars = signature("count_visible_chars()", text("text"));

// The largest code point of the form that holds code points ORed together to `bits`, as
// PyUnicode_New takes it.
Py_UCS4 max_char_of(std::uint32_t bits) {
    return bits < 0x80 ? 0x7F : bits < 0x100 ? 0xFF : bits < 0x10000 ? 0xFFFF : 0x10FFFF;
}

// `out` (new, not shared) cut to its first `length` characters, which it holds in its own form.
PyObject* shortened(Ref out, std::size_t length) {
    PyObject* str = out.release();
    if (PyUnicode_Resize(&str, static_cast<Py_ssize_t>(length)) < 0) {
        Py_DECREF(str);
        return nullptr;
    }
    return str;
}

// A one-byte str is written as ASCII until a kept character is not: then what is written so far
// is copied, once, into a Latin-1 str of the same size. The pieces are large enough that the
// copy is small beside the work, and small enough that it comes early.
PyObject* strip_one_byte_form(const CodePoints& text) {
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    const auto* in = static_cast<const unsigned char*>(text.data);
    Ref out(PyUnicode_New(static_cast<Py_ssize_t>(text.length), 0x7F));
    if (!out) return nullptr;
    bool ascii = true;
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < text.length) {
        const std::size_t piece = std::min(kPiece, text.length - read);
        auto* to = static_cast<unsigned char*>(PyUnicode_DATA(out.get())) + written;
        const StrippedCodePoints kept = quarnel::strip_codes_into(CodePoints{in + read, piece, 1}, to);
        read += piece + kept.overrun;
        written += kept.length;
        if (ascii && kept.kept_bits >= 0x80) {
            Ref wider(PyUnicode_New(static_cast<Py_ssize_t>(text.length), 0xFF));
            if (!wider) return nullptr;
            std::memcpy(PyUnicode_DATA(wider.get()), PyUnicode_DATA(out.get()), written);
            out = std::move(wider);
            ascii = false;
        }
    }
    return shortened(std::move(out), written);
}

// The result is in the narrowest form that holds its largest code point, as the interpreter
// requires of every str. It is written in the text's own form, in one pass; only when the codes
// removed held every character that needed that form is it copied into a narrower one.
PyObject* strip_codes_impl(const CodePoints& text) {
    if (text.length == 0) return PyUnicode_New(0, 0);
    if (text.width == 1) return strip_one_byte_form(text);
    Ref out(PyUnicode_New(static_cast<Py_ssize_t>(text.length), text.width == 2 ? 0xFFFF : 0x10FFFF));
    if (!out) return nullptr;
    const StrippedCodePoints kept = quarnel::strip_codes_into(text, PyUnicode_DATA(out.get()));
    const Py_UCS4 max_char = max_char_of(kept.kept_bits);
    if (narrowest_width_for(kept.kept_bits) == text.width) return shortened(std::move(out), kept.length);
    PyObject* narrow = PyUnicode_New(static_cast<Py_ssize_t>(kept.length), max_char);
    if (narrow == nullptr) return nullptr;
    copy_code_points(PyUnicode_DATA(out.get()), text.width, kept.length, PyUnicode_DATA(narrow),
                     static_cast<unsigned>(PyUnicode_KIND(narrow)));
    return narrow;
}

PyObject* count_visible_chars_impl(const CodePoints& text) {
    return PyLong_FromSize_t(quarnel::count_visible_chars(text));
}

PyObject* rgb_tuple(Rgb v) { return Py_BuildValue("(iii)", v.r, v.g, v.b); }

PyObject* named_colors_impl(PyObject*) {
    Ref list(PyList_New(kNamedColorCount));
    if (!list) return nullptr;
    for (int i = 0; i < kNamedColorCount; ++i) {
        const NamedColorInfo& entry = info(static_cast<NamedColor>(i));
        Ref name(to_str(entry.name));
        Ref code(to_char(static_cast<char32_t>(entry.code)));
        Ref rgb(rgb_tuple(entry.rgb));
        if (!name || !code || !rgb) return nullptr;
        PyObject* row = PyTuple_Pack(3, name.get(), code.get(), rgb.get());
        if (row == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), i, row);  // steals row
    }
    return list.release();
}

PyMethodDef kStripCodesDef = method<kStripCodes, strip_codes_impl>();
PyMethodDef kCountVisibleCharsDef =
    method<kCountVisibleChars, count_visible_chars_impl>();
PyMethodDef kNamedColorsDef = method<"named_colors()", named_colors_impl>();

// One row of the registration table: a class (made by its creator) or a function.
struct Registration {
    const char* name;
    PyTypeObject* (*create_class)();
    PyMethodDef* function;
};

// Registration order is part of the module's interface: __all__ lists the names in this order.
const Registration kRegistrations[] = {
    {"Quarnel", &create_quarnel_type, nullptr},
    {"SpanBuilder", &create_span_builder_type, nullptr},
    {"Span", &create_span_type, nullptr},
    {"Color", &create_color_type, nullptr},
    {"Style", &create_style_type, nullptr},
    {"strip_codes", nullptr, &kStripCodesDef},
    {"count_visible_chars", nullptr, &kCountVisibleCharsDef},
    {"named_colors", nullptr, &kNamedColorsDef},
    {"FontFamily", &create_font_family_type, nullptr},
    {"FontSystem", &create_font_system_type, nullptr},
    {"LayoutOptions", &create_layout_options_type, nullptr},
    {"RenderResult", &create_render_result_type, nullptr},
    {"render", nullptr, &kRenderFunction},
    {"render_family", nullptr, &kRenderFamilyFunction},
};

// Names added since: module attributes, registered after the table above, not listed in __all__.
const Registration kAttributes[] = {
    {"TextLine", &create_text_line_type, nullptr},
    {"TextLayout", &create_text_layout_type, nullptr},
    {"Component", &create_component_type, nullptr},
    {"ClickEvent", &create_click_event_type, nullptr},
    {"HoverEvent", &create_hover_event_type, nullptr},
    {"layout", nullptr, &kLayoutFunction},
};

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "quarnel",
    "",
    0,  // not -1: a re-import calls PyInit_quarnel again, which hands back the module kept below
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyObject* g_module = nullptr;
std::atomic<std::int64_t> g_interpreter_id{-1};

bool add_to_all(PyObject* module, PyObject*& all, const char* name) {
    if (all == nullptr) {
        Ref list(PyList_New(0));
        if (!list || PyObject_SetAttrString(module, "__all__", list.get()) < 0) return false;
        all = list.get();  // borrowed: the module holds it
    }
    Ref text(PyUnicode_FromString(name));
    return text && PyList_Append(all, text.get()) == 0;
}

bool add_attribute(PyObject* module, PyObject* module_name, const Registration& r) {
    Ref object;
    if (r.create_class != nullptr) {
        object.reset(reinterpret_cast<PyObject*>(r.create_class()));
    } else {
        object.reset(PyCMethod_New(r.function, module, module_name, nullptr));
    }
    return object && PyObject_SetAttrString(module, r.name, object.get()) == 0;
}

bool register_all(PyObject* module) {
    Ref module_name(PyModule_GetNameObject(module));
    if (!module_name) return false;
    PyObject* all = nullptr;
    for (const Registration& r : kRegistrations) {
        if (!add_attribute(module, module_name.get(), r) || !add_to_all(module, all, r.name)) return false;
    }
    for (const Registration& r : kAttributes) {
        if (!add_attribute(module, module_name.get(), r)) return false;
    }
    return true;
}

PyObject* init_module() {
    PyInterpreterState* interpreter = PyInterpreterState_Get();
    const std::int64_t id = PyInterpreterState_GetID(interpreter);
    if (id == -1 && PyErr_Occurred()) return nullptr;
    std::int64_t expected = -1;
    if (!g_interpreter_id.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError, "quarnel does not support sub-interpreters: it is already loaded in "
                                           "another interpreter of this process");
        return nullptr;
    }
    if (g_module != nullptr) return Py_NewRef(g_module);
    Ref module(PyModule_Create(&g_module_def));
    if (!module || !register_all(module.get()) || !add_restore_function(module.get())) return nullptr;
    // Not in __all__: the package's version, as pip reports it.
    if (PyModule_AddStringConstant(module.get(), "__version__", QUARNEL_VERSION) < 0) return nullptr;
    g_module = Py_NewRef(module.get());  // kept for the life of the process
    return module.release();
}

}  // namespace
}  // namespace quarnel::py

PyMODINIT_FUNC PyInit_quarnel() {
    return quarnel::py::guarded([] { return quarnel::py::init_module(); });
}
