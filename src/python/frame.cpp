#include "python/frame.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "core/utf8.hpp"

namespace quarnel::py {
namespace {

// The name Python users know for each kind that has no class of its own.
const char* kind_name(const Param& p) noexcept {
    switch (p.kind) {
        case Kind::String: return "str";
        case Kind::Boolean: return "bool";
        case Kind::Instance: return bare_name(*p.type).data();
        case Kind::Number: return "float";
        case Kind::UInt32:
        case Kind::Seed: return "int";
    }
    return "?";
}

void raise_cannot_convert(const Param& p, PyObject* arg) {
    std::string message = "argument '";
    message += p.name;
    message += "': '";
    message += type_name(arg);
    message += "' object cannot be converted to '";
    message += kind_name(p);
    message += "'";
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

// Replaces a pending TypeError (exactly TypeError) by "argument '<name>': <message>", keeping the
// first error's cause. Any other pending error passes unchanged.
void prefix_type_error(const Param& p) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref owned_type(type), owned_value(value), owned_traceback(traceback);
    Ref message(value ? PyObject_Str(value) : nullptr);
    if (!message) {
        PyErr_Clear();
        message.reset(PyUnicode_FromString(""));
        if (!message) return;
    }
    Ref replacement(PyUnicode_FromFormat("argument '%s': %U", p.name, message.get()));
    if (!replacement) return;
    Ref error(PyObject_CallOneArg(PyExc_TypeError, replacement.get()));
    if (!error) return;
    if (value) {
        if (PyObject* cause = PyException_GetCause(value)) PyException_SetCause(error.get(), cause);  // steals
    }
    PyErr_SetObject(PyExc_TypeError, error.get());
}

// Rounds a double to the nearest float, as IEEE conversion does, without the undefined behaviour
// C++ gives to out-of-range conversions: beyond the largest float plus half an ulp is infinity.
float narrow_to_float(double d) noexcept {
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kOverflow = 3.4028235677973366e38;  // FLT_MAX + half an ulp (2^128 - 2^103)
    if (d >= kOverflow) return std::numeric_limits<float>::infinity();
    if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

// NumPy's boolean scalar type is a static type; a class defined in Python may take its name but
// is a heap type, and is refused like any other object.
bool is_numpy_bool(PyObject* obj) noexcept {
    if (PyType_HasFeature(Py_TYPE(obj), Py_TPFLAGS_HEAPTYPE)) return false;
    const char* name = Py_TYPE(obj)->tp_name;
    return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

bool convert(const Param& p, PyObject* arg, Value& out) {
    switch (p.kind) {
        case Kind::String: {
            if (!PyUnicode_Check(arg)) {
                raise_cannot_convert(p, arg);
                return false;
            }
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(arg, &size);
            if (data == nullptr) {
                prefix_type_error(p);
                return false;
            }
            out.text = std::string_view(data, static_cast<std::size_t>(size));
            return true;
        }
        case Kind::Number: {
            const double d = PyFloat_AsDouble(arg);
            if (d == -1.0 && PyErr_Occurred()) {
                prefix_type_error(p);
                return false;
            }
            out.number = narrow_to_float(d);
            return true;
        }
        case Kind::UInt32: {
            const long v = PyLong_AsLong(arg);
            if (v == -1 && PyErr_Occurred()) {
                prefix_type_error(p);
                return false;
            }
            if (v < 0 || static_cast<unsigned long>(v) > 0xFFFFFFFFul) {
                PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
                return false;
            }
            out.u32 = static_cast<std::uint32_t>(v);
            return true;
        }
        case Kind::Seed: {
            // Every int is a seed: the low 64 bits of any size of int, read without a range check.
            Ref index(PyNumber_Index(arg));
            if (!index) {
                prefix_type_error(p);
                return false;
            }
            out.u64 = PyLong_AsUnsignedLongLongMask(index.get());
            return !PyErr_Occurred();
        }
        case Kind::Boolean: {
            if (arg == Py_True || arg == Py_False) {
                out.boolean = arg == Py_True;
                return true;
            }
            if (is_numpy_bool(arg)) {
                const int truth = PyObject_IsTrue(arg);
                if (truth < 0) return false;
                out.boolean = truth == 1;
                return true;
            }
            raise_cannot_convert(p, arg);
            return false;
        }
        case Kind::Instance: {
            if (!PyObject_TypeCheck(arg, *p.type)) {
                raise_cannot_convert(p, arg);
                return false;
            }
            out.object = arg;
            return true;
        }
    }
    return false;
}

std::string join_missing(const Signature& sig, const std::array<PyObject*, kMaxParams>& slots, std::size_t& count) {
    std::string names;
    std::size_t missing_total = 0;
    for (std::size_t i = 0; i < sig.params.size(); ++i) missing_total += slots[i] == nullptr;
    count = missing_total;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
        if (slots[i] != nullptr) continue;
        if (seen > 0) {
            if (missing_total == 2) {
                names += " and ";
            } else {
                names += seen + 1 == missing_total ? ", and " : ", ";
            }
        }
        names += '\'';
        names += sig.params[i].name;
        names += '\'';
        ++seen;
    }
    return names;
}

// The common binder. Keyword names and values come through accessors so that the fast-call
// vector and the constructor dictionary share every rule and message.
template <class KeywordAt>
bool bind_common(const Signature& sig, PyObject* const* positional, Py_ssize_t npositional, Py_ssize_t nkeywords,
                 KeywordAt keyword_at, Args& out) {
    const auto nparams = static_cast<Py_ssize_t>(sig.params.size());
    if (npositional > nparams) {
        PyErr_Format(PyExc_TypeError, "%s takes %zd positional arguments but %zd %s given", sig.callable, nparams,
                     npositional, npositional == 1 ? "was" : "were");
        return false;
    }
    std::array<PyObject*, kMaxParams> slots{};
    for (Py_ssize_t i = 0; i < npositional; ++i) slots[static_cast<std::size_t>(i)] = positional[i];
    for (Py_ssize_t k = 0; k < nkeywords; ++k) {
        auto [name, value] = keyword_at(k);
        std::size_t match = sig.params.size();
        for (std::size_t i = 0; i < sig.params.size(); ++i) {
            if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, sig.params[i].name) == 0) {
                match = i;
                break;
            }
        }
        if (match == sig.params.size()) {
            PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", sig.callable, name);
            return false;
        }
        if (slots[match] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", sig.callable,
                         sig.params[match].name);
            return false;
        }
        slots[match] = value;
    }
    std::size_t missing = 0;
    const std::string names = join_missing(sig, slots, missing);
    if (missing > 0) {
        PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", sig.callable, missing,
                     missing == 1 ? "argument" : "arguments", names.c_str());
        return false;
    }
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
        if (!convert(sig.params[i], slots[i], out[i])) return false;
    }
    return true;
}

PyObject* g_internal_failure = nullptr;

}  // namespace

bool bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Args& out) {
    const Py_ssize_t npositional = PyVectorcall_NARGS(nargs);
    const Py_ssize_t nkeywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    return bind_common(sig, args, npositional, nkeywords,
                       [&](Py_ssize_t k) {
                           return std::pair{PyTuple_GET_ITEM(kwnames, k), args[npositional + k]};
                       },
                       out);
}

bool bind_tuple(const Signature& sig, PyObject* args, PyObject* kwargs, Args& out) {
    const Py_ssize_t npositional = args ? PyTuple_GET_SIZE(args) : 0;
    PyObject* const* positional = args ? &PyTuple_GET_ITEM(args, 0) : nullptr;
    const Py_ssize_t nkeywords = kwargs ? PyDict_Size(kwargs) : 0;
    Py_ssize_t pos = 0;
    return bind_common(sig, positional, npositional, nkeywords,
                       [&](Py_ssize_t) {
                           PyObject* key = nullptr;
                           PyObject* value = nullptr;
                           PyDict_Next(kwargs, &pos, &key, &value);
                           return std::pair{key, value};
                       },
                       out);
}

void raise_internal_failure(const char* message) {
    if (g_internal_failure == nullptr) {
        g_internal_failure = PyErr_NewExceptionWithDoc(
            "quarnel.InternalError", "An internal failure of quarnel: a broken invariant or an embedded face that "
            "could not be loaded.", PyExc_BaseException, nullptr);
        if (g_internal_failure == nullptr) return;
    }
    PyErr_SetString(g_internal_failure, message && *message ? message : "internal failure in quarnel");
}

PyObject* to_str(std::string_view utf8) {
    return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

PyObject* to_bool(bool value) noexcept { return Py_NewRef(value ? Py_True : Py_False); }

PyObject* to_float(float value) noexcept { return PyFloat_FromDouble(static_cast<double>(value)); }

PyObject* to_none() noexcept { return Py_NewRef(Py_None); }

PyObject* to_char(char32_t c) {
    std::string s;
    utf8::append(s, c);
    return to_str(s);
}

std::string_view bare_name(const PyTypeObject* type) noexcept {
    std::string_view name = type->tp_name;
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    return name;
}

std::string_view type_name(PyObject* obj) noexcept { return bare_name(Py_TYPE(obj)); }

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", bare_name(type).data());
    return nullptr;
}

PyTypeObject* make_type(const char* qualified_name, int basic_size, PyType_Slot* slots) {
    PyType_Spec spec{qualified_name, basic_size, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace quarnel::py
