// The font classes: FontFamily (three fixed members) and FontSystem (one version's faces, loaded
// on first use, held by value). Measurement is the core's; this file only binds and converts.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <tuple>

#include "core/faces/font_system.hpp"
#include "core/layout/layout.hpp"
#include "core/text/text.hpp"
#include "python/frame.hpp"
#include "python/pickling.hpp"
#include "python/registry.hpp"

namespace quarnel::py {

PyTypeObject* g_font_family_type = nullptr;
PyTypeObject* g_font_system_type = nullptr;

namespace {

// --- FontFamily ------------------------------------------------------------------------------

struct FamilyMember {
    FontFamily value;
    const char* name;
    const char* repr;
};

constexpr FamilyMember kFamilyMembers[] = {
    {FontFamily::Minecraft, "Minecraft", "FontFamily.Minecraft"},
    {FontFamily::Enchanting, "Enchanting", "FontFamily.Enchanting"},
    {FontFamily::Illager, "Illager", "FontFamily.Illager"},
};

FontFamily family_of(PyObject* obj) noexcept { return unbox<FontFamily>(obj); }

PyObject* family_repr(PyObject* self) noexcept {
    const auto index = static_cast<std::size_t>(family_of(self));
    return PyUnicode_FromString(kFamilyMembers[index].repr);
}

PyObject* family_int(PyObject* self) noexcept { return PyLong_FromLong(static_cast<long>(family_of(self))); }

// == and != against another member or anything that converts to a machine-size integer through
// __index__; everything else, and every ordering, is declined.
PyObject* family_richcompare(PyObject* self, PyObject* other, int op) noexcept {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    long other_value = 0;
    if (PyObject_TypeCheck(other, g_font_family_type)) {
        other_value = static_cast<long>(family_of(other));
    } else {
        // Through __index__ only (a float or a str is refused); beyond a C long it does not convert.
        other_value = PyLong_AsLong(other);
        if (other_value == -1 && PyErr_Occurred()) {
            // An object that fails to convert is declined; an interrupt or exit still propagates.
            if (!PyErr_ExceptionMatches(PyExc_Exception)) return nullptr;
            PyErr_Clear();
            Py_RETURN_NOTIMPLEMENTED;
        }
    }
    const bool equal = other_value == static_cast<long>(family_of(self));
    return to_bool(op == Py_EQ ? equal : !equal);
}

// A member pickles as its number and comes back as the same member object.
PyObject* family_reduce(PyObject* self) { return reduce_to("FontFamily", family_int(self)); }

PyMethodDef kFamilyMethods[] = {
    reduce_method<family_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// The three members, made once with the class and kept in its dictionary. The class is immutable
// to Python code, so they go straight into the dictionary, as CPython's own modules add class
// constants.
bool add_family_members(PyTypeObject* type) {
    for (const FamilyMember& member : kFamilyMembers) {
        Ref obj(wrap(type, FontFamily(member.value)));
        if (!obj || PyDict_SetItemString(type->tp_dict, member.name, obj.get()) < 0) return false;
    }
    PyType_Modified(type);
    return true;
}

// --- FontSystem ------------------------------------------------------------------------------

const FontSystem& system_of(PyObject* obj) noexcept { return unbox<FontSystem>(obj); }

// A system pickles as its version alone: its faces are parsed again, on first use, wherever it
// is restored.
PyObject* system_reduce(PyObject* self) {
    return reduce_to("FontSystem", to_str(system_of(self).version() == FontVersion::Legacy ? "legacy" : "modern"));
}

PyObject* system_legacy(PyObject*) { return wrap(g_font_system_type, FontSystem::legacy()); }
PyObject* system_modern(PyObject*) { return wrap(g_font_system_type, FontSystem::modern()); }

constexpr auto kMeasure = signature("FontSystem.measure()", text("text"), number("size"));

PyObject* system_measure(PyObject* self, const CodePoints& text, float size) {
    return to_float(system_of(self).measure_text(text, size));
}

constexpr auto kMeasureFamily = signature("FontSystem.measure_family()", text("text"), number("size"),
                                          instance<FontFamily>("family", g_font_family_type));

PyObject* system_measure_family(PyObject* self, const CodePoints& text, float size, const FontFamily& family) {
    return to_float(system_of(self).measure_text_family(text, family, size));
}

constexpr auto kMeasureText = signature("FontSystem.measure_text()", instance<Quarnel>("text", g_quarnel_type),
                                        number("size"));

PyObject* system_measure_text(PyObject* self, const Quarnel& text, float size) {
    return to_float(measure_spans(text.spans(), size, FontSystemMetrics(system_of(self))));
}

// measure() and measure_family() are called in loops over many texts, so their common call, every
// argument by position, is bound here without the binder's matching. Any other call, and any
// whose text is not a str free of surrogates, goes to the binder, which gives every error; the
// other arguments are converted by the binder's own converters, the size as an int or a float
// read here first.

// The code points of a str (or subclass) that the binder's Text kind would accept, where the str
// keeps them; false, with no exception set, for anything else.
bool text_in_place(PyObject* arg, CodePoints& out) noexcept {
    if (!PyUnicode_Check(arg)) return false;
#if PY_VERSION_HEX < 0x030C0000
    if (!PyUnicode_IS_READY(arg)) return false;
#endif
    out = CodePoints{PyUnicode_DATA(arg), static_cast<std::size_t>(PyUnicode_GET_LENGTH(arg)),
                     static_cast<unsigned>(PyUnicode_KIND(arg))};
    return !has_surrogate(out);
}

// The size as the binder's Number kind converts it, for an int or a float as such, the objects a
// size usually is; false, with no exception set, for anything else, for an int beyond the ones a
// double holds exactly and for a value beyond the float range (which the binder narrows).
bool plain_size(PyObject* arg, float& out) noexcept {
    double value = 0.0;
    if (PyFloat_CheckExact(arg)) {
        value = PyFloat_AS_DOUBLE(arg);
    } else if (PyLong_CheckExact(arg)) {
        int overflow = 0;
        const long integer = PyLong_AsLongAndOverflow(arg, &overflow);
        constexpr long kExact = 1L << 53;  // every int within converts to a double exactly
        if (overflow != 0 || integer <= -kExact || integer >= kExact) return false;
        value = static_cast<double>(integer);
    } else {
        return false;
    }
    if (!(std::fabs(value) <= FLT_MAX)) return false;
    out = static_cast<float>(value);
    return true;
}

PyObject* system_measure_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    CodePoints text;
    if (kwnames != nullptr || PyVectorcall_NARGS(nargs) != 2 || !text_in_place(args[0], text)) {
        return fastcall<kMeasure, system_measure>(self, args, nargs, kwnames);
    }
    return guarded([&]() -> PyObject* {
        float size = 0.0f;
        if (!plain_size(args[1], size) && !convert(std::get<1>(kMeasure.params), args[1], size)) return nullptr;
        return system_measure(self, text, size);
    });
}

PyObject* system_measure_family_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) noexcept {
    CodePoints text;
    if (kwnames != nullptr || PyVectorcall_NARGS(nargs) != 3 || !text_in_place(args[0], text)) {
        return fastcall<kMeasureFamily, system_measure_family>(self, args, nargs, kwnames);
    }
    return guarded([&]() -> PyObject* {
        float size = 0.0f;
        PyObject* family = nullptr;
        if ((!plain_size(args[1], size) && !convert(std::get<1>(kMeasureFamily.params), args[1], size)) ||
            !convert(std::get<2>(kMeasureFamily.params), args[2], family)) {
            return nullptr;
        }
        return system_measure_family(self, text, size, Instance<FontFamily>::pass(family));
    });
}

// A method-table row for one of the two, named and described by its signature row.
template <const auto& S, PyObject* (*Call)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) noexcept>
constexpr PyMethodDef positional_method() {
    return {kBareNameText<S>.data(), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Call)),
            METH_FASTCALL | METH_KEYWORDS, kMethodText<S, true>.data()};
}

PyObject* system_ascent_ratio(PyObject* self) { return to_float(system_of(self).ascent_ratio(FontVariant::Regular)); }

PyMethodDef kFontSystemMethods[] = {
    method<"FontSystem.legacy()", system_legacy, METH_STATIC>(),
    method<"FontSystem.modern()", system_modern, METH_STATIC>(),
    positional_method<kMeasure, system_measure_call>(),
    positional_method<kMeasureFamily, system_measure_family_call>(),
    method<"FontSystem.ascent_ratio()", system_ascent_ratio>(),
    method<kMeasureText, system_measure_text>(),
    reduce_method<system_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* create_font_family_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<FontFamily>)},
        {Py_tp_repr, reinterpret_cast<void*>(&family_repr)},
        {Py_tp_str, reinterpret_cast<void*>(&family_repr)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&family_richcompare)},
        {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
        {Py_nb_int, reinterpret_cast<void*>(&family_int)},  // int() only: no __index__, no arithmetic
        {Py_tp_methods, kFamilyMethods},
        {0, nullptr},
    };
    Ref type(reinterpret_cast<PyObject*>(create_class<FontFamily>(g_font_family_type, "builtins.FontFamily", slots)));
    if (!type || !add_family_members(g_font_family_type)) return nullptr;
    return reinterpret_cast<PyTypeObject*>(type.release());
}

PyTypeObject* create_font_system_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<FontSystem>)},
        {Py_tp_methods, kFontSystemMethods},
        {0, nullptr},
    };
    return create_class<FontSystem>(g_font_system_type, "builtins.FontSystem", slots);
}

PyObject* restore_font_family(PyObject* state) {
    long value = 0;
    if (!state_int(state, "FontFamily", "the family", 0, static_cast<long>(std::size(kFamilyMembers)) - 1, value)) {
        return nullptr;
    }
    // Borrowed; the class keeps its members for the life of the process.
    PyObject* member = PyDict_GetItemString(g_font_family_type->tp_dict, kFamilyMembers[value].name);
    return member != nullptr ? Py_NewRef(member) : wrap(g_font_family_type, FontFamily(kFamilyMembers[value].value));
}

PyObject* restore_font_system(PyObject* state) {
    std::string_view version;
    if (!state_text(state, "FontSystem", "the version", version)) return nullptr;
    if (version == "legacy") return wrap(g_font_system_type, FontSystem::legacy());
    if (version == "modern") return wrap(g_font_system_type, FontSystem::modern());
    restore_error(PyExc_ValueError, "FontSystem", "the version must be 'legacy' or 'modern'");
    return nullptr;
}

}  // namespace quarnel::py
