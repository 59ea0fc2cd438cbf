// quarnel._restore and what every class's __reduce__ shares.

#include "python/pickling.hpp"

#include <string_view>

namespace quarnel::py {

namespace {

// Null until add_restore_function has run, so that call has to come before the first reduce_to. It
// holds its own reference, which keeps the function alive even if the module attribute is deleted.
PyObject* g_restore = nullptr;  // quarnel._restore, kept for the life of the process

struct Restorer {
    const char* class_name;
    PyObject* (*restore)(PyObject* state);
};

// The names are stored inside pickles, so renaming or dropping a row makes existing data for that
// class fail with ValueError.
const Restorer kRestorers[] = {
    {"Quarnel", &restore_quarnel},
    {"Span", &restore_span},
    {"Color", &restore_color},
    {"Style", &restore_style},
    {"FontFamily", &restore_font_family},
    {"FontSystem", &restore_font_system},
    {"LayoutOptions", &restore_layout_options},
    {"RenderResult", &restore_render_result},
    {"TextLayout", &restore_text_layout},
    {"TextLine", &restore_text_line},
    {"Component", &restore_component},
    {"ClickEvent", &restore_click_event},
    {"HoverEvent", &restore_hover_event},
};

PyObject* restore(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) noexcept {
    return guarded([&]() -> PyObject* {
        // The count is checked first because args[0] and args[1] are read below, and a fastcall
        // array holds just nargs borrowed references.
        if (nargs != 2) {
            PyErr_Format(PyExc_TypeError, "_restore() takes 2 positional arguments but %zd were given", nargs);
            return nullptr;
        }
        if (!PyUnicode_Check(args[0])) {
            PyErr_Format(PyExc_TypeError, "_restore(): the class name must be str, not %.200s",
                         type_name(args[0]).data());
            return nullptr;
        }
        for (const Restorer& r : kRestorers) {
            // The state goes on unchecked: the restorer has to validate it, and its null result
            // with an exception set passes straight through.
            if (PyUnicode_CompareWithASCIIString(args[0], r.class_name) == 0) return r.restore(args[1]);
        }
        PyErr_Format(PyExc_ValueError, "_restore(): no quarnel class is named %R", args[0]);
        return nullptr;
    });
}

// Must outlive the function object, which keeps a pointer to this definition. METH_FASTCALL has to
// match the real signature of restore, because the casts hide any mismatch from the compiler.
PyMethodDef kRestoreDef = {
    "_restore", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&restore)), METH_FASTCALL,
    "_restore(class_name, state, /)\n--\n\nThe object a quarnel __reduce__ described (used by pickle and copy).",
};

}  // namespace

bool add_restore_function(PyObject* module) {
    Ref name(PyModule_GetNameObject(module));
    if (!name) return false;
    // The module name becomes the function's __module__, which pickle uses together with
    // "_restore" to find it again by import.
    Ref function(PyCMethod_New(&kRestoreDef, module, name.get(), nullptr));
    if (!function || PyObject_SetAttrString(module, "_restore", function.get()) < 0) return false;
    // Not null when an earlier initialization failed after this step and the import is tried
    // again; the older function is then released.
    Py_XDECREF(g_restore);
    g_restore = function.release();
    return true;
}

PyObject* reduce_to(const char* class_name, PyObject* state) {
    // Taking ownership first releases the state on every path, since "O" in Py_BuildValue adds a
    // reference of its own. For class "Color" and state s the result is (_restore, ("Color", s)).
    Ref owned(state);
    if (!owned) return nullptr;
    return Py_BuildValue("(O(sO))", g_restore, class_name, owned.get());
}

bool restore_error(PyObject* type, const char* class_name, const char* detail) {
    PyErr_Format(type, "cannot restore %s: %s", class_name, detail);
    return false;
}

bool is_state_tuple(PyObject* state, Py_ssize_t n, const char* class_name, const char* shape) {
    if (PyTuple_CheckExact(state) && PyTuple_GET_SIZE(state) == n) return true;
    if (PyTuple_Check(state)) {
        PyErr_Format(PyExc_TypeError, "cannot restore %s: the state must be %s, not a tuple of %zd items",
                     class_name, shape, PyTuple_GET_SIZE(state));
    } else {
        PyErr_Format(PyExc_TypeError, "cannot restore %s: the state must be %s, not %.200s", class_name, shape,
                     type_name(state).data());
    }
    return false;
}

bool wrong_type(const char* class_name, const char* what, const char* expected, PyObject* value) {
    PyErr_Format(PyExc_TypeError, "cannot restore %s: %s must be %s, not %.200s", class_name, what, expected,
                 type_name(value).data());
    return false;
}

bool state_text(PyObject* value, const char* class_name, const char* what, std::string_view& out) {
    if (!PyUnicode_Check(value)) {
        return wrong_type(class_name, what, "str", value);
    }
    Py_ssize_t size = 0;
    // The UTF-8 bytes are cached in the str itself, so nothing is freed here. A str with lone
    // surrogates cannot be encoded and fails with the exception already set.
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (utf8 == nullptr) return false;
    out = std::string_view(utf8, static_cast<std::size_t>(size));
    return true;
}

bool state_int(PyObject* value, const char* class_name, const char* what, long low, long high, long& out) {
    // Python's bool is a subclass of int, so PyLong_Check alone would let True through as 1.
    if (!PyLong_Check(value) || PyBool_Check(value)) {
        return wrong_type(class_name, what, "int", value);
    }
    int overflow = 0;
    const long v = PyLong_AsLongAndOverflow(value, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    // Overflow sets no exception and returns -1, so it needs its own test: with low -1 and high
    // 10, 2**100 would otherwise pass as -1.
    if (overflow != 0 || v < low || v > high) {
        PyErr_Format(PyExc_ValueError, "cannot restore %s: %s must be from %ld to %ld", class_name, what, low, high);
        return false;
    }
    out = v;
    return true;
}

bool state_bool(PyObject* value, const char* class_name, const char* what, bool& out) {
    if (!PyBool_Check(value)) {
        return wrong_type(class_name, what, "bool", value);
    }
    out = value == Py_True;
    return true;
}

bool state_float(PyObject* value, const char* class_name, const char* what, float& out) {
    // An int such as 1 is refused, not converted, and so is a subclass of float.
    if (!PyFloat_CheckExact(value)) {
        return wrong_type(class_name, what, "float", value);
    }
    // The state holds a 32-bit value widened exactly, so narrowing gives it back.
    out = static_cast<float>(PyFloat_AS_DOUBLE(value));
    return true;
}

}  // namespace quarnel::py
