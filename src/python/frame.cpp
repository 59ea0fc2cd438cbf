/*
 * Turns the arguments of a Python call into C++ values and C++ results back into Python objects. A
 * call first goes through a matcher, which fills one slot per parameter with a borrowed object,
 * and then through one convert overload per filled slot, in parameter order. A step that returns
 * false leaves a Python exception set, so callers just return null. UTF-8 forms made for str
 * arguments belong to the thread's current CallUtf8Scope, which has to exist before conversion
 * starts and outlive the implementation's use of the views. The to_ functions return new
 * references, or null with an exception set.
 */
#include "python/frame.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/base/utf8.hpp"
#include "python/utf8_scratch.hpp"

namespace quarnel::py {

// `kind_name` is the name Python users know for the expected kind ("str", "Quarnel").
void raise_cannot_convert(const char* name, const char* kind_name, PyObject* arg) {
    // An int passed for a str parameter named x gives "argument 'x': 'int' object cannot be
    // converted to 'str'".
    std::string message = "argument '";
    message += name;
    message += "': '";
    message += type_name(arg);
    message += "' object cannot be converted to '";
    message += kind_name;
    message += "'";
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

namespace {

// Replaces a pending TypeError (exactly TypeError) by "argument '<name>': <message>", keeping the
// first error's cause. Any other pending error passes unchanged.
void prefix_type_error(const char* name) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The type is compared by identity, so subclasses of TypeError also take this path, as do the
    // OverflowError of a huge int and the UnicodeEncodeError of a lone surrogate. Restoring hands
    // back the three references that the fetch took.
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    // Normalizing may replace all three pointers, so it has to come before the Refs take
    // ownership. It also makes value a real exception instance, which reading its cause below
    // requires.
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref owned_type(type), owned_value(value), owned_traceback(traceback);
    Ref message(value ? PyObject_Str(value) : nullptr);
    // The exception's own __str__ may fail. That second error is dropped and the text after the
    // prefix is left empty.
    if (!message) {
        PyErr_Clear();
        message.reset(PyUnicode_FromString(""));
        if (!message) return;
    }
    Ref replacement(PyUnicode_FromFormat("argument '%s': %U", name, message.get()));
    // Giving up here or just below still leaves an exception pending, the one from the failed
    // allocation or call, so the converter's false return stays valid.
    if (!replacement) return;
    Ref error(PyObject_CallOneArg(PyExc_TypeError, replacement.get()));
    if (!error) return;
    if (value) {
        // The getter returns a new reference and the setter takes it over, so no release is
        // needed. Without a cause, the new error is left as it is.
        if (PyObject* cause = PyException_GetCause(value)) PyException_SetCause(error.get(), cause);  // steals
    }
    PyErr_SetObject(PyExc_TypeError, error.get());
}

// Rounds a double to the nearest float, as IEEE conversion does, without the undefined behaviour
// C++ gives to out-of-range conversions: beyond the largest float plus half an ulp is infinity.
float narrow_to_float(double d) noexcept {
    // Any NaN becomes the one quiet NaN, so its sign and payload are not carried over.
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kOverflow = 3.4028235677973366e38;  // FLT_MAX + half an ulp (2^128 - 2^103)
    // The bound itself lies halfway between FLT_MAX and 2^128. Ties go to the even neighbour,
    // which is 2^128 and thus infinity, hence >= and not >.
    if (d >= kOverflow) return std::numeric_limits<float>::infinity();
    if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
    // What is left above FLT_MAX is less than half an ulp away and rounds down to it. The cast
    // below then sees only values within the float range.
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

// NumPy's boolean scalar type is a static type; a class defined in Python may take its name but
// is a heap type, and is refused like any other object.
bool is_numpy_bool(PyObject* obj) noexcept {
    if (PyType_HasFeature(Py_TYPE(obj), Py_TPFLAGS_HEAPTYPE)) return false;
    const char* name = Py_TYPE(obj)->tp_name;
    // NumPy 2 renamed the type from numpy.bool_ to numpy.bool, so both spellings are accepted.
    return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// Keyword-only parameters always have a default, so only positional ones can be missing.
bool is_missing(const ParamName& p, const PyObject* slot) noexcept { return slot == nullptr && !p.keyword_only; }

// Lists the missing names as an English phrase and stores their number in count: 'a' for one, 'a'
// and 'b' for two, 'a', 'b', and 'c' for three. None missing gives an empty string and a count of
// 0.
std::string join_missing(std::span<const ParamName> params, Slots slots, std::size_t& count) {
    std::string names;
    std::size_t missing_total = 0;
    // The total is needed before any name is written, because the separators depend on it.
    for (std::size_t i = 0; i < params.size(); ++i) missing_total += is_missing(params[i], slots[i]);
    count = missing_total;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!is_missing(params[i], slots[i])) continue;
        if (seen > 0) {
            if (missing_total == 2) {
                names += " and ";
            } else {
                // With three missing, the second name sees seen = 1, and 1 + 1 is not 3, so a
                // plain comma precedes it; the third sees seen = 2 and gets ", and ".
                names += seen + 1 == missing_total ? ", and " : ", ";
            }
        }
        names += '\'';
        names += params[i].name;
        names += '\'';
        ++seen;
    }
    return names;
}

// The common binder. Keyword names and values come through accessors so that the fast-call
// vector and the constructor dictionary share every rule and message.
template <class KeywordAt>
bool match_common(const char* callable, std::span<const ParamName> params, PyObject* const* positional,
                  Py_ssize_t npositional, Py_ssize_t nkeywords, KeywordAt keyword_at, Slots slots) {
    // Counts the parameters that may be given by position. They come first in a signature, so
    // positional argument i belongs to slot i.
    Py_ssize_t nparams = 0;
    for (const ParamName& p : params) nparams += !p.keyword_only;
    // This has to precede the copy below: a surplus argument would land in a keyword-only slot or
    // past the end of the slots.
    if (npositional > nparams) {
        PyErr_Format(PyExc_TypeError, "%s takes %zd positional arguments but %zd %s given", callable, nparams,
                     npositional, npositional == 1 ? "was" : "were");
        return false;
    }
    for (Py_ssize_t i = 0; i < npositional; ++i) slots[static_cast<std::size_t>(i)] = positional[i];
    for (Py_ssize_t k = 0; k < nkeywords; ++k) {
        auto [name, value] = keyword_at(k);
        std::size_t matched = params.size();
        for (std::size_t i = 0; i < params.size(); ++i) {
            // A dictionary passed to a constructor may hold keys that are not str. They match no
            // parameter and are reported as unexpected keywords.
            if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, params[i].name) == 0) {
                matched = i;
                break;
            }
        }
        if (matched == params.size()) {
            PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", callable, name);
            return false;
        }
        // A filled slot means that the parameter was already given, by position or by an earlier
        // keyword. The test relies on the caller passing slots that are all null at the start.
        if (slots[matched] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", callable,
                         params[matched].name);
            return false;
        }
        slots[matched] = value;
    }
    // Checked after the keywords are bound, since a keyword may fill a positional parameter. An
    // unexpected or repeated keyword is therefore reported ahead of a missing argument.
    std::size_t missing = 0;
    const std::string names = join_missing(params, slots, missing);
    if (missing > 0) {
        PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", callable, missing,
                     missing == 1 ? "argument" : "arguments", names.c_str());
        return false;
    }
    return true;
}

// The exception class made by the first raise_internal_failure and kept from then on; null until
// one has been created.
PyObject* g_internal_failure = nullptr;
PyObject* g_mapping_abc = nullptr;  // collections.abc.Mapping, imported on first use, kept for the process

// 1 for an instance of collections.abc.Mapping (registered classes included), 0 for anything else,
// -1 with an exception set when the import or the check fails.
int is_abstract_mapping(PyObject* obj) {
    if (g_mapping_abc == nullptr) {
        Ref abc(PyImport_ImportModule("collections.abc"));
        if (!abc) return -1;
        g_mapping_abc = PyObject_GetAttrString(abc.get(), "Mapping");
        // A failed lookup leaves the cache null, so the next call tries again.
        if (g_mapping_abc == nullptr) return -1;
    }
    return PyObject_IsInstance(obj, g_mapping_abc);
}

}  // namespace

// Reached from fastcall when keywords are present or the positional count differs from the
// signature's; the plain case fills the slots there directly.
bool match(const char* callable, std::span<const ParamName> params, PyObject* const* args, Py_ssize_t nargs,
           PyObject* kwnames, Slots out) {
    // Masks off the flag bit that the vectorcall protocol may set in the count.
    const Py_ssize_t npositional = PyVectorcall_NARGS(nargs);
    const Py_ssize_t nkeywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    return match_common(callable, params, args, npositional, nkeywords,
                       [&](Py_ssize_t k) {
                           // In a fast call the keyword values follow the positional ones in args,
                           // in the order of kwnames: with two positional arguments, the first
                           // keyword's value is args[2].
                           return std::pair{PyTuple_GET_ITEM(kwnames, k), args[npositional + k]};
                       },
                       out);
}

bool match_tuple(const char* callable, std::span<const ParamName> params, PyObject* args, PyObject* kwargs,
                 Slots out) {
    const Py_ssize_t npositional = args ? PyTuple_GET_SIZE(args) : 0;
    PyObject* const* positional = args ? &PyTuple_GET_ITEM(args, 0) : nullptr;
    const Py_ssize_t nkeywords = kwargs ? PyDict_Size(kwargs) : 0;
    // The dictionary cursor, kept outside the lambda so that each call moves one entry on. The
    // index is ignored, which works because match_common asks for each keyword exactly once, in
    // order.
    Py_ssize_t pos = 0;
    return match_common(callable, params, positional, npositional, nkeywords,
                       [&](Py_ssize_t) {
                           PyObject* key = nullptr;
                           PyObject* value = nullptr;
                           PyDict_Next(kwargs, &pos, &key, &value);
                           return std::pair{key, value};
                       },
                       out);
}

namespace {

// The scope of the innermost call on this thread that converts str arguments. Every call runs
// under the interpreter lock, so a thread's scopes nest strictly.
thread_local CallUtf8Scope* t_call_utf8_scope = nullptr;

}  // namespace

// Pushes this scope onto the thread's stack, which is linked through outer_.
CallUtf8Scope::CallUtf8Scope() noexcept : outer_(t_call_utf8_scope) { t_call_utf8_scope = this; }

// Drops the references this scope holds, which ends the life of the views into them, and then
// makes the enclosing call's scope current again.
CallUtf8Scope::~CallUtf8Scope() {
    while (count_ > 0) Py_DECREF(forms_[--count_]);
    t_call_utf8_scope = outer_;
}

CallUtf8Scope* CallUtf8Scope::current() noexcept { return t_call_utf8_scope; }

// Ownership passes to the scope only on true; on false the caller still has to release the object.
// The capacity equals the largest parameter count a signature may have, so converting each
// parameter once fits.
bool CallUtf8Scope::keep(PyObject* utf8) noexcept {
    if (count_ == forms_.size()) return false;
    forms_[count_++] = utf8;
    return true;
}

namespace {

// A str (or subclass) whose characters can be read in place; false with an exception set
// otherwise.
bool ready_str(const char* name, PyObject* arg) {
    if (!PyUnicode_Check(arg)) {
        raise_cannot_convert(name, "str", arg);
        return false;
    }
#if PY_VERSION_HEX < 0x030C0000
    // Before 3.12 a str made through the old C API may still lack its compact storage, which the
    // kind, data and length macros read.
    if (PyUnicode_READY(arg) < 0) return false;
#endif
    return true;
}

}  // namespace

// An ASCII str is viewed in place, without a copy, and relies on the caller's reference to the
// argument. Any other is encoded into a new bytes object that the current scope keeps until the
// call ends.
bool convert(const Param<Str>& p, PyObject* arg, std::string_view& out) {
    if (!ready_str(p.name, arg)) return false;
    if (PyUnicode_IS_ASCII(arg)) {  // an ASCII str's characters are its UTF-8 form
        out = std::string_view(static_cast<const char*>(PyUnicode_DATA(arg)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(arg)));
        return true;
    }
    // Fetched per conversion, because a nested call made while converting another argument has a
    // scope of its own.
    CallUtf8Scope* const scope = CallUtf8Scope::current();
    if (scope == nullptr) {
        PyErr_SetString(PyExc_SystemError, "a str argument converted outside a call");
        return false;
    }
    PyObject* utf8 = PyUnicode_AsUTF8String(arg);
    if (utf8 == nullptr) {
        prefix_type_error(p.name);
        return false;
    }
    if (!scope->keep(utf8)) {
        Py_DECREF(utf8);
        PyErr_SetString(PyExc_SystemError, "more str arguments than parameters");
        return false;
    }
    out = std::string_view(PyBytes_AS_STRING(utf8), static_cast<std::size_t>(PyBytes_GET_SIZE(utf8)));
    return true;
}

bool convert(const Param<Text>& p, PyObject* arg, CodePoints& out) {
    if (!ready_str(p.name, arg)) return false;
    // Refers to the str's own storage, at 1, 2 or 4 bytes per character, without copying.
    out = CodePoints{PyUnicode_DATA(arg), static_cast<std::size_t>(PyUnicode_GET_LENGTH(arg)),
                     static_cast<unsigned>(PyUnicode_KIND(arg))};
    if (has_surrogate(out)) {
        raise_encode_error(arg);
        prefix_type_error(p.name);
        return false;
    }
    return true;
}

bool convert(const Param<Utf8Text>& p, PyObject* arg, CallUtf8& out) {
    if (!ready_str(p.name, arg)) return false;
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(arg));
    if (PyUnicode_IS_ASCII(arg)) {  // an ASCII str's characters are its UTF-8 form
        out = CallUtf8{std::string_view(static_cast<const char*>(PyUnicode_DATA(arg)), length), false};
        return true;
    }
    const CodePoints text{PyUnicode_DATA(arg), length, static_cast<unsigned>(PyUnicode_KIND(arg))};
    bool large = false;
    const std::optional<std::string_view> utf8 = utf8_into_scratch(text, large);
    // Assigned before the failure check because EndOfCall reads the flag even when conversion
    // fails; otherwise a buffer enlarged by a refused str would not be trimmed.
    out = CallUtf8{utf8.value_or(std::string_view()), large};  // the buffer may have grown either way
    if (!utf8) {
        raise_encode_error(arg);
        prefix_type_error(p.name);
        return false;
    }
    return true;
}

// Encodes just to provoke the interpreter's own error. Should the encoding succeed, a SystemError
// is set instead, so callers that return false afterwards have an exception either way.
void raise_encode_error(PyObject* str) {
    // Failing, the encoder attaches nothing to the str.
    Ref encoded(PyUnicode_AsUTF8String(str));
    if (encoded) PyErr_SetString(PyExc_SystemError, "a str with a lone surrogate was encoded");
}

// Runs from the destructor of EndOfCall, after the implementation has returned and no longer needs
// the view. The flag stays false for an ASCII str, which does not use the buffer.
void end_of_call(const CallUtf8& value) noexcept {
    if (value.thread_buffer_large) trim_utf8_scratch();
}

bool convert(const Param<Number>& p, PyObject* arg, float& out) {
    const double d = PyFloat_AsDouble(arg);
    // -1.0 is both the error marker and an ordinary value, so the pending exception decides. A str
    // argument for x gives "argument 'x': must be real number, not str".
    if (d == -1.0 && PyErr_Occurred()) {
        prefix_type_error(p.name);
        return false;
    }
    out = narrow_to_float(d);
    return true;
}

bool convert(const Param<UInt32>& p, PyObject* arg, std::uint32_t& out) {
    const long v = PyLong_AsLong(arg);
    if (v == -1 && PyErr_Occurred()) {
        prefix_type_error(p.name);
        return false;
    }
    // A genuine -1 passes the test above and is refused here. The sign is tested first, so the
    // cast to unsigned cannot turn a negative value into a large one.
    if (v < 0 || static_cast<unsigned long>(v) > 0xFFFFFFFFul) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool convert(const Param<Boolean>& p, PyObject* arg, bool& out) {
    // bool cannot be subclassed and has just two instances, so identity is a complete test. Other
    // objects such as 1 or 0 are refused rather than judged by truth.
    if (arg == Py_True || arg == Py_False) {
        out = arg == Py_True;
        return true;
    }
    if (is_numpy_bool(arg)) {
        const int truth = PyObject_IsTrue(arg);
        if (truth < 0) return false;
        out = truth == 1;
        return true;
    }
    raise_cannot_convert(p.name, "bool", arg);
    return false;
}

bool convert(const Param<BigInt>& p, PyObject* arg, PyObject*& out) {
    if (!PyLong_Check(arg)) {
        raise_cannot_convert(p.name, "int", arg);
        return false;
    }
    // Stored borrowed, without a new reference: the caller's argument keeps it alive during the
    // call.
    out = arg;
    return true;
}

bool convert(const Param<AnyObject>& /*p*/, PyObject* arg, PyObject*& out) {
    out = arg;
    return true;
}

bool convert(const Param<OptionalObject>& /*p*/, PyObject* arg, PyObject*& out) {
    // Null is also the default of a keyword-only parameter of this kind, so the implementation
    // cannot tell an explicit None from an omitted argument.
    out = arg == Py_None ? nullptr : arg;
    return true;
}

bool convert(const Param<MappingOrNone>& p, PyObject* arg, PyObject*& out) {
    if (arg == Py_None) {
        out = nullptr;
        return true;
    }
    // A dict skips the abstract check, which may import a module and run Python code.
    if (!PyDict_Check(arg)) {
        const int mapping = is_abstract_mapping(arg);
        if (mapping < 0) return false;
        if (mapping == 0) {
            raise_cannot_convert(p.name, "Mapping", arg);
            return false;
        }
    }
    out = arg;
    return true;
}

// The type object is read when the call happens, so the class has to be created before a signature
// naming it is used.
bool convert_instance(const char* name, PyTypeObject* type, PyObject* arg, PyObject*& out) {
    if (!PyObject_TypeCheck(arg, type)) {
        raise_cannot_convert(name, bare_name(type).data(), arg);
        return false;
    }
    out = arg;
    return true;
}

void raise_internal_failure(const char* message) {
    if (g_internal_failure == nullptr) {
        g_internal_failure = PyErr_NewExceptionWithDoc(
            "quarnel.InternalError", "An internal failure of quarnel: a broken invariant or an embedded face that "
            "could not be loaded.", PyExc_BaseException, nullptr);
        // If the class cannot be created, the error from that attempt stays pending in place of
        // the internal one.
        if (g_internal_failure == nullptr) return;
    }
    // A null message comes from the catch-all handler in guarded; null and empty both get the
    // general text.
    PyErr_SetString(g_internal_failure, message && *message ? message : "internal failure in quarnel");
}

// Bytes that are not valid UTF-8 give null with a UnicodeDecodeError set.
PyObject* to_str(std::string_view utf8) {
    return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

PyObject* to_bool(bool value) noexcept { return Py_NewRef(value ? Py_True : Py_False); }

// Python shows the widened value in full: 0.1f comes back as 0.10000000149011612.
PyObject* to_float(float value) noexcept { return PyFloat_FromDouble(static_cast<double>(value)); }

PyObject* to_none() noexcept { return Py_NewRef(Py_None); }

// Goes through UTF-8: U+00E9 becomes the bytes C3 A9, which decode to a str of one character.
PyObject* to_char(char32_t c) {
    std::string s;
    utf8::append(s, c);
    return to_str(s);
}

std::string_view bare_name(const PyTypeObject* type) noexcept {
    std::string_view name = type->tp_name;
    // Cuts at the last dot: "collections.OrderedDict" gives "OrderedDict", and "int" stays whole.
    // Removing only a prefix keeps the C string's terminator right after the view.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    return name;
}

std::string_view type_name(PyObject* obj) noexcept { return bare_name(Py_TYPE(obj)); }

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", bare_name(type).data());
    return nullptr;
}

// Without the base-type flag Python refuses subclasses. The item size of 0 and the absence of
// garbage collection are what let wrap use its direct allocation for these classes. Returns a new
// reference, or null with an exception set.
PyTypeObject* make_type(const char* qualified_name, int basic_size, PyType_Slot* slots) {
    PyType_Spec spec{qualified_name, basic_size, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace quarnel::py
